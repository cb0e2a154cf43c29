#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

// Keeps the program to one running instance per user and carries what a later start was given
// over to it: a local socket in the user's runtime directory, reachable by the same user only.
// The browser returns a web sign-in by starting the program again with the callback link as its
// argument; that start hands the link over here and ends. The running instance takes a link only
// while a sign-in waits for one; a start without a link asks it to bring its window forward.
// Main thread.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // What one connection may send, tag included; more ends the connection unread.
    static constexpr qsizetype maximumMessageBytes = 8 * 1024;

    struct Config {
        // The private directory that holds the socket; empty: none is usable.
        QString directory;
        QString socketName = QStringLiteral("instance");
        // How long a connection may stay open before it is dropped, and how long a later start
        // waits for the running one to take its message.
        std::chrono::milliseconds connectionTimeout{5000};
    };

    enum class Role {
        // This process listens: it is the running instance.
        primary,
        // Another instance listens; hand the start's message to it and end.
        secondary,
        // No private socket could be made; the program runs alone without hand-offs.
        unavailable,
    };

    // "$XDG_RUNTIME_DIR/<name>"; without a usable XDG_RUNTIME_DIR, <name> in the private per-user
    // runtime directory that Qt makes under the temporary folder ("runtime-<user>", owned by the
    // user, mode 0700). Empty when neither is usable.
    static QString defaultDirectory(const QString &name);

    explicit InstanceChannel(Config config, QObject *parent = nullptr);
    ~InstanceChannel() override;

    QString socketPath() const;
    // Listens when no other instance runs; decides the role once. The lock and socket left by an
    // instance that ended are replaced.
    Role claim();
    Role role() const { return m_role; }

    // For a later start: hands its message (a link's text, or none for "bring the window
    // forward") to the running instance and returns whether it was taken. Blocks briefly on a
    // local socket: the process does nothing else before it ends.
    bool handOff(const std::optional<QString> &link);

    // A web sign-in's wait for its callback: the first link whose scheme equals `scheme`, letter
    // case aside, goes to `deliver`, once, and ends the wait. The link goes on as the text the
    // later start was given, unnormalised, for the sign-in's strict reading. Returns the wait's id.
    quint64 expect(const QString &scheme, std::function<void(const QString &)> deliver);
    void withdraw(quint64 id);
    bool isExpecting() const { return !m_waits.empty(); }

    // What a start's arguments (after the program name) hand over: the first that reads as a
    // link with a scheme, other than a file path or an option, exactly as it was given.
    static std::optional<QString> linkArgument(const QStringList &arguments);

Q_SIGNALS:
    // A later start without a link asked for the window.
    void raiseRequested();
    // A link arrived and no waiting sign-in took it (none waits, or its scheme differs).
    void linkRefused();
    // A connection sent more than maximumMessageBytes and was dropped.
    void messageTooLarge();

private:
    struct Wait {
        quint64 id = 0;
        QString scheme;
        std::function<void(const QString &)> deliver;
    };

    bool prepareDirectory() const;
    bool listen();
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void handleMessage(const QByteArray &message);
    void deliverLink(const QByteArray &text);

    Config m_config;
    Role m_role = Role::unavailable;
    bool m_claimed = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::vector<Wait> m_waits;
    quint64 m_nextWaitID = 1;
};
