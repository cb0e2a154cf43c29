#include "QuorixAccount/InstanceChannel.h"

#include "QuorixAccount/AccountLog.h"
#include "QuorixCore/QuorixLogger.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The first byte of a message says what it carries.
constexpr char raiseTag = 'R';
constexpr char linkTag = 'L';

// Runs the event loop until `done` holds or the time is up; for the short local exchanges of a
// start that does nothing else.
template <typename Signal>
bool waitFor(QLocalSocket &socket, Signal signal, std::chrono::milliseconds timeout, const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, signal, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(timeout);
    while (!done() && timer.isActive() && socket.error() == QLocalSocket::UnknownSocketError)
        loop.exec();
    return done();
}

bool connectNow(QLocalSocket &socket, const QString &path, std::chrono::milliseconds timeout)
{
    socket.connectToServer(path);
    return waitFor(socket, &QLocalSocket::connected, timeout,
                   [&socket] { return socket.state() == QLocalSocket::ConnectedState; });
}

} // namespace

QString InstanceChannel::defaultDirectory(const QString &name)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        // Without the session's directory (a bare login, su, some containers) Qt's runtime
        // location makes a private one under the temporary folder and checks that it belongs to
        // this user with mode 0700. Every start of the same user finds the same one, so the
        // program still runs once and a browser's callback still reaches it.
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    return QDir(runtime).filePath(name);
}

InstanceChannel::InstanceChannel(Config config, QObject *parent) : QObject(parent), m_config(std::move(config)) {}

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close();
}

QString InstanceChannel::socketPath() const
{
    if (m_config.directory.isEmpty())
        return {};
    return QDir(m_config.directory).filePath(m_config.socketName);
}

bool InstanceChannel::prepareDirectory() const
{
    const QByteArray path = QFile::encodeName(m_config.directory);
    if (path.isEmpty())
        return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Only a real directory of this user, closed to everyone else, may hold the socket: the
    // permission of the directory is what keeps other users from reaching it.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

bool InstanceChannel::listen()
{
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

InstanceChannel::Role InstanceChannel::claim()
{
    if (m_claimed)
        return m_role;
    m_claimed = true;
    if (!prepareDirectory()) {
        accountLogger().warning(QStringLiteral("No private runtime directory; sign-in links cannot reach this instance"));
        return m_role = Role::unavailable;
    }
    // The lock, not the socket, decides: listening replaces whatever socket file is there, so a
    // second listener would take the path from the running instance. A lock whose process has
    // ended is taken over.
    m_lock = std::make_unique<QLockFile>(QDir(m_config.directory).filePath(m_config.socketName + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool held = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        if (held)
            return m_role = Role::secondary;
        accountLogger().warning(QStringLiteral("The instance lock could not be taken; sign-in links cannot reach this instance"));
        return m_role = Role::unavailable;
    }
    // A socket left by an instance that ended goes.
    QLocalServer::removeServer(socketPath());
    if (listen())
        return m_role = Role::primary;
    m_lock.reset();
    accountLogger().warning(QStringLiteral("The instance socket could not be opened; sign-in links cannot reach this instance"));
    return m_role = Role::unavailable;
}

bool InstanceChannel::handOff(const std::optional<QString> &link)
{
    QByteArray message(1, link ? linkTag : raiseTag);
    // The text as given: QUrl would lower-case the host and drop an empty port, and the sign-in
    // must refuse exactly what the browser returned.
    if (link)
        message += link->toUtf8();
    // The running instance may hold the lock a moment before it listens.
    QElapsedTimer clock;
    clock.start();
    auto socket = std::make_unique<QLocalSocket>();
    while (!connectNow(*socket, socketPath(), m_config.connectionTimeout)) {
        if (clock.elapsed() >= m_config.connectionTimeout.count())
            return false;
        QThread::msleep(50);
        socket = std::make_unique<QLocalSocket>();
    }
    socket->write(message);
    socket->flush();
    socket->disconnectFromServer();
    QLocalSocket &connection = *socket;
    return waitFor(connection, &QLocalSocket::disconnected, m_config.connectionTimeout,
                   [&connection] { return connection.state() == QLocalSocket::UnconnectedState; }) &&
           connection.bytesToWrite() == 0;
}

quint64 InstanceChannel::expect(const QString &scheme, std::function<void(const QString &)> deliver)
{
    const quint64 id = m_nextWaitID++;
    m_waits.push_back(Wait{id, scheme.toLower(), std::move(deliver)});
    return id;
}

void InstanceChannel::withdraw(quint64 id)
{
    std::erase_if(m_waits, [id](const Wait &wait) { return wait.id == id; });
}

std::optional<QString> InstanceChannel::linkArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) || QDir::isAbsolutePath(argument))
            continue;
        const QUrl link(argument, QUrl::StrictMode);
        // One letter before a colon is a drive, not a scheme.
        if (link.isValid() && link.scheme().size() > 1)
            return argument;
    }
    return std::nullopt;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The message is whole once the sender closes its end.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            readFrom(socket);
            if (socket->isOpen() && socket->property("whole").isNull()) {
                socket->setProperty("whole", true);
                handleMessage(socket->property("message").toByteArray());
            }
        });
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        timer->start(m_config.connectionTimeout);
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket *socket)
{
    if (!socket->isOpen())
        return;
    QByteArray message = socket->property("message").toByteArray();
    if (message.size() + socket->bytesAvailable() > maximumMessageBytes) {
        accountLogger().warning(QStringLiteral("A later start sent more than %1 bytes; dropped").arg(maximumMessageBytes));
        socket->abort();
        Q_EMIT messageTooLarge();
        return;
    }
    message += socket->readAll();
    socket->setProperty("message", message);
}

void InstanceChannel::handleMessage(const QByteArray &message)
{
    if (message.isEmpty())
        return;
    if (message.front() == raiseTag && message.size() == 1) {
        Q_EMIT raiseRequested();
        return;
    }
    if (message.front() == linkTag) {
        deliverLink(message.mid(1));
        return;
    }
    accountLogger().info(QStringLiteral("A later start sent a message this instance does not know; dropped"));
}

void InstanceChannel::deliverLink(const QByteArray &text)
{
    // The link itself is never logged: it carries the sign-in's state and ticket. QUrl only
    // finds the scheme to route by; the text goes on unchanged.
    const QString linkText = QString::fromUtf8(text);
    const QUrl link(linkText, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    const auto wait = std::find_if(m_waits.begin(), m_waits.end(), [&](const Wait &w) {
        return link.isValid() && !scheme.isEmpty() && w.scheme == scheme;
    });
    if (wait == m_waits.end()) {
        accountLogger().info(QStringLiteral("A link arrived while no sign-in waits for it; dropped"));
        Q_EMIT linkRefused();
        return;
    }
    const std::function<void(const QString &)> deliver = std::move(wait->deliver);
    m_waits.erase(wait);
    if (deliver)
        deliver(linkText);
}
