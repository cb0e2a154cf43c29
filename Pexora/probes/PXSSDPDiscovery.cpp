/*
 * Runs SSDP discovery on a private thread: create() moves the object there, start() and stop()
 * queue startNow() and stopNow(), and all later work runs on that thread. startNow opens one UDP
 * socket per multicast interface and address family and sends an M-SEARCH at once and twice more
 * by timer; each received datagram goes through parseAnswer into store(). store keeps one record
 * per id, carries over description fields already read, and fetches each location's description
 * once, whose reply passes through parseDescription into applyDescription. Every change ends in
 * deliver(), which emits the full sorted list until the stream has finished.
 */
#include "Pexora/probes/PXSSDPDiscovery.h"

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXMarkupText.h"
#include "Pexora/probes/PXProbesLog.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>

namespace {

// Largest datagram taken per receive; it also caps the bytes decoded from one answer.
constexpr qsizetype datagramLimit = 65536;
// Passed as the limit to elementText for each description field.
constexpr int descriptionFieldLimit = 500;

// One address family's multicast group and the HOST header text sent to it; the port in the header
// matches PXSSDPDiscovery::port.
struct AddressFamily {
    QAbstractSocket::NetworkLayerProtocol protocol;
    const char *multicastAddress;
    const char *hostHeader;
};

constexpr AddressFamily addressFamilies[] = {
    {QAbstractSocket::IPv4Protocol, "239.255.255.250", "239.255.255.250:1900"},
    {QAbstractSocket::IPv6Protocol, "FF02::C", "[FF02::C]:1900"},
};

// Pairs a description element name, spelled as in the document, with the lower-case key that
// parseDescription returns and withDescription reads.
struct DescriptionField {
    const char *element;
    const char *key;
};

constexpr DescriptionField descriptionFields[] = {
    {"friendlyName", "friendlyname"},
    {"manufacturer", "manufacturer"},
    {"modelName", "modelname"},
    {"deviceType", "devicetype"},
};

// Stateless, so each call decodes alone; any malformed sequence yields absent rather than
// replacement characters, while empty bytes yield an empty string.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Names must be lower case, since parseHeaders lower-cases every key.
std::optional<QString> header(const QMap<QString, QString> &headers, const char *name)
{
    const auto it = headers.constFind(QLatin1String(name));
    if (it == headers.cend())
        return std::nullopt;
    return it.value();
}

// The interface's address to bind a socket of one family to. Link-scoped multicast is best
// answered to a link-local source, so IPv6 prefers one.
std::optional<QHostAddress> bindAddress(const QNetworkInterface &interface, QAbstractSocket::NetworkLayerProtocol protocol)
{
    // For IPv4, or IPv6 without a link-local address, the first address of the family wins; none
    // of the family gives absent and no socket.
    std::optional<QHostAddress> found;
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        const QHostAddress address = entry.ip();
        if (address.protocol() != protocol)
            continue;
        if (protocol == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
            return address;
        if (!found)
            found = address;
    }
    return found;
}

} // namespace

// The object is moved before the thread starts, so sockets and timers later made in startNow
// belong to the new thread; the thread has no parent and the Deleter owns it.
PXSSDPDiscovery::Pointer PXSSDPDiscovery::create()
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("PXSSDPDiscovery.queue"));
    auto *discovery = new PXSSDPDiscovery;
    discovery->m_thread = thread;
    discovery->moveToThread(thread);
    thread->start();
    return Pointer(discovery);
}

void PXSSDPDiscovery::Deleter::operator()(PXSSDPDiscovery *discovery) const
{
    if (!discovery)
        return;
    QThread *thread = discovery->m_thread;
    // wait() called on the discovery's own thread would never return.
    Q_ASSERT(QThread::currentThread() != thread);
    // The discovery is deleted on its own thread as that thread ends, taking its sockets and any
    // description fetch still running with it.
    QObject::connect(thread, &QThread::finished, discovery, &QObject::deleteLater);
    thread->quit();
    thread->wait();
    // Deleted only after wait has returned, when the thread no longer runs.
    delete thread;
}

PXSSDPDiscovery::PXSSDPDiscovery() = default;

PXSSDPDiscovery::~PXSSDPDiscovery() = default;

void PXSSDPDiscovery::start()
{
    // Queued even on the discovery's own thread, so startNow never runs inside the caller.
    QMetaObject::invokeMethod(this, &PXSSDPDiscovery::startNow, Qt::QueuedConnection);
}

void PXSSDPDiscovery::stop()
{
    QMetaObject::invokeMethod(this, &PXSSDPDiscovery::stopNow, Qt::QueuedConnection);
}

void PXSSDPDiscovery::startNow()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A second start while running does nothing; a new run needs stopNow first.
    if (m_isStarted)
        return;
    m_isStarted = true;
    // Clearing both sets lets a new run fetch each description again; the list emitted next is
    // empty unless the stream has finished.
    ++m_run;
    m_devicesByID.clear();
    m_descriptionRequests.clear();
    deliver();
    openSockets();
    // Each timer captures its run: after start (run 1), stop at 200 ms and start again (run 2),
    // the 500 ms timer sees 1 != 2 and sends nothing.
    const quint64 run = m_run;
    sendSearch(run);
    for (int delay : {500, 1000})
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, run] { sendSearch(run); });
}

void PXSSDPDiscovery::stopNow()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_isStarted)
        return;
    m_isStarted = false;
    for (const ProbeSocket &probe : std::as_const(m_sockets)) {
        // Disconnecting first keeps readyRead from reaching readDatagrams for a socket about to be
        // deleted.
        probe.socket->disconnect(this);
        probe.socket->close();
        probe.socket->deleteLater();
    }
    m_sockets.clear();
    // m_streamFinished is never cleared, so finished is emitted at most once and deliver emits
    // nothing after it.
    if (!m_streamFinished) {
        m_streamFinished = true;
        Q_EMIT finished();
    }
}

void PXSSDPDiscovery::openSockets()
{
    for (const QString &name : PXLocalNetwork::multicastInterfaces()) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(name);
        // An interface that no longer resolves, a family it has no address for, or a failed bind
        // is skipped, so m_sockets can end empty.
        if (!interface.isValid())
            continue;
        for (const AddressFamily &family : addressFamilies) {
            // Any free port on the interface: only the unicast answers to our own requests come
            // back to it; announcements to the group are not listened for.
            const std::optional<QHostAddress> local = bindAddress(interface, family.protocol);
            if (!local)
                continue;
            // Parented to the discovery, so it is deleted with it.
            auto *socket = new QUdpSocket(this);
            socket->setProxy(QNetworkProxy::NoProxy); // multicast on the local link only
            if (!socket->bind(*local, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
                qCDebug(lcProbes) << "SSDP: cannot bind on" << name << socket->errorString();
                delete socket;
                continue;
            }
            // Sends this socket's multicast out of the interface it was bound on.
            socket->setMulticastInterface(interface);
            // The socket is captured so readDatagrams reads the one that became ready.
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readDatagrams(socket); });
            m_sockets.append(ProbeSocket{socket, QString::fromLatin1(family.multicastAddress),
                                         QString::fromLatin1(family.hostHeader)});
        }
    }
}

QByteArray PXSSDPDiscovery::searchRequest(const QString &hostHeader)
{
    // The two empty strings end the request in CRLF CRLF: joined, "ST: ssdp:all" is followed by
    // "\r\n\r\n". MX 1 asks devices to answer within one second.
    const QStringList lines{
        QStringLiteral("M-SEARCH * HTTP/1.1"),
        QStringLiteral("HOST: ") + hostHeader,
        QStringLiteral("MAN: \"ssdp:discover\""),
        QStringLiteral("MX: 1"),
        QStringLiteral("ST: ssdp:all"),
        QString(),
        QString(),
    };
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

void PXSSDPDiscovery::sendSearch(quint64 run)
{
    // Drops searches of a stopped or earlier run, and sends nothing when no socket opened.
    if (!m_isStarted || run != m_run || m_sockets.isEmpty())
        return;
    for (const ProbeSocket &probe : std::as_const(m_sockets)) {
        const QHostAddress group(probe.multicastAddress);
        // A negative result means the send failed; it is only logged and the other sockets still
        // send.
        if (probe.socket->writeDatagram(searchRequest(probe.hostHeader), group, port) < 0)
            qCDebug(lcProbes) << "SSDP: send failed" << probe.socket->errorString();
    }
}

void PXSSDPDiscovery::readDatagrams(QUdpSocket *socket)
{
    while (m_isStarted && socket->hasPendingDatagrams()) {
        // A datagram longer than datagramLimit is cut to that length.
        const QNetworkDatagram datagram = socket->receiveDatagram(datagramLimit);
        if (!datagram.isValid())
            break;
        const QString sender = datagram.senderAddress().toString();
        if (std::optional<Device> device = parseAnswer(datagram.data(), sender))
            store(std::move(*device));
    }
}

std::optional<PXSSDPDiscovery::Device> PXSSDPDiscovery::parseAnswer(const QByteArray &datagram, const QString &senderHost)
{
    // One invalid UTF-8 byte drops the whole answer.
    const std::optional<QString> text = strictUtf8(datagram.left(datagramLimit));
    if (!text)
        return std::nullopt;
    // Only answers: other statuses, other versions and requests (NOTIFY, M-SEARCH) are ignored.
    if (!text->startsWith(QLatin1String("HTTP/1.1 200"), Qt::CaseInsensitive))
        return std::nullopt;
    // An empty sender leaves no address to record, so the answer is dropped.
    if (senderHost.isEmpty())
        return std::nullopt;

    Device device;
    device.address = senderHost;
    device.headers = parseHeaders(*text);
    // A location that is invalid in strict mode, has no host or is not local is dropped while the
    // answer is kept; that record's description is then never fetched.
    if (const std::optional<QString> location = header(device.headers, "location")) {
        const QUrl url(*location, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() && PXLocalNetwork::isLocalHost(url.host()))
            device.location = url;
    }
    device.uniqueServiceName = header(device.headers, "usn");
    device.searchTarget = header(device.headers, "st");
    device.server = header(device.headers, "server");
    // The id prefers the USN, then the location text, then the sender, so one host's services with
    // distinct USNs stay separate records.
    if (device.uniqueServiceName)
        device.id = *device.uniqueServiceName;
    else if (device.location)
        device.id = device.location->toString(QUrl::FullyEncoded);
    else
        device.id = senderHost;
    return device;
}

QMap<QString, QString> PXSSDPDiscovery::parseHeaders(const QString &text)
{
    QMap<QString, QString> headers;
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    // Starts at 1 to skip the status line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming removes the "\r" left by splitting on "\n", so CRLF and LF line ends both work.
        const QStringView line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon == -1)
            continue;
        const QString name = line.left(colon).trimmed().toString().toLower();
        const QString value = line.mid(colon + 1).trimmed().toString();
        if (name.isEmpty() || value.isEmpty())
            continue;
        // Once maxHeaders distinct names are held, new names are dropped but known ones still
        // update; a repeated name keeps its last value.
        if (headers.size() >= maxHeaders && !headers.contains(name))
            continue;
        headers.insert(name, value);
    }
    return headers;
}

namespace {

// Whether the text declares entities: an ENTITY declaration anywhere, or a document type with an
// internal subset ("[...]") in which declarations could hide. Quoted identifiers are skipped, so a
// "[" inside a public or system literal counts for nothing.
bool declaresEntities(const QString &text)
{
    // An ENTITY text anywhere counts, even inside a comment.
    if (text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        return true;
    for (qsizetype at = text.indexOf(QLatin1String("<!DOCTYPE"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("<!DOCTYPE"), at + 1, Qt::CaseInsensitive)) {
        QChar quote;
        // at + 9 skips the nine characters of "<!DOCTYPE".
        for (qsizetype i = at + 9; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // Inside a literal only its own quote character ends it; for example, in <!DOCTYPE r
            // SYSTEM "a[b]"> the "[" is skipped and the ">" ends the scan with no subset found.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('[')) {
                return true;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        // An unterminated declaration is read as one that may hold anything.
        if (!quote.isNull() || text.indexOf(QLatin1Char('>'), at) < 0)
            return true;
    }
    return false;
}

} // namespace

QMap<QString, QString> PXSSDPDiscovery::parseDescription(const QByteArray &document)
{
    // Malformed UTF-8 or declared entities give an empty map, which the fetch callback treats as
    // nothing to apply.
    const std::optional<QString> text = strictUtf8(document);
    if (!text)
        return {};
    // A plain document type line is harmless and common; declarations of entities are not.
    if (declaresEntities(*text))
        return {};
    QMap<QString, QString> fields;
    // A missing element just leaves its key out.
    for (const DescriptionField &field : descriptionFields) {
        if (const std::optional<QString> value =
                PXMarkupText::elementText(*text, QString::fromLatin1(field.element), descriptionFieldLimit))
            fields.insert(QLatin1String(field.key), *value);
    }
    return fields;
}

PXSSDPDiscovery::Device PXSSDPDiscovery::withDescription(Device device, const QMap<QString, QString> &fields)
{
    // Only fields found overwrite; absent keys keep the record's earlier values.
    auto take = [&fields](const char *key, std::optional<QString> &slot) {
        const auto it = fields.constFind(QLatin1String(key));
        if (it != fields.cend())
            slot = it.value();
    };
    take("friendlyname", device.friendlyName);
    take("manufacturer", device.manufacturer);
    take("modelname", device.modelName);
    take("devicetype", device.deviceType);
    return device;
}

void PXSSDPDiscovery::store(Device device)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Answers arriving after a stop change nothing.
    if (!m_isStarted)
        return;
    const auto earlier = m_devicesByID.constFind(device.id);
    if (earlier == m_devicesByID.cend()) {
        // At maxDevices records a new id is dropped, while known ids still update.
        if (m_devicesByID.size() >= maxDevices) {
            qCDebug(lcProbes) << "SSDP: record limit reached, dropping" << device.id;
            return;
        }
    } else {
        // An answer never carries the description; keep what the earlier record's fetch read,
        // since that identifier and location will not be fetched again in this run.
        for (auto field : {&Device::friendlyName, &Device::manufacturer, &Device::modelName, &Device::deviceType})
            if (!(device.*field))
                device.*field = earlier.value().*field;
    }
    // Copied before the move, since device is moved into the hash.
    const QString id = device.id;
    const std::optional<QUrl> location = device.location;
    m_devicesByID.insert(id, std::move(device));
    deliver();
    // Called on every store; requestDescription itself fetches only once per id and location.
    if (location)
        requestDescription(*location, id);
}

void PXSSDPDiscovery::requestDescription(const QUrl &location, const QString &id)
{
    // Keying on id and location fetches again when an id answers from a new location.
    const QString key = id + QLatin1Char('|') + location.toString(QUrl::FullyEncoded);
    if (m_descriptionRequests.contains(key))
        return;
    // Bounded by maxDevices as well; the set is cleared only in startNow.
    if (m_descriptionRequests.size() >= maxDevices) {
        qCDebug(lcProbes) << "SSDP: description fetch limit reached, skipping" << location;
        return;
    }
    m_descriptionRequests.insert(key);

    DataLoader::Request request;
    request.url = location;
    // The fetch is a child of this object: it ends with the discovery, and its completion runs
    // on this thread.
    DataLoader::load(request, descriptionByteLimit, descriptionTimeout, this,
                     [this, id](std::optional<DataLoaderResult> outcome) {
                         // Failed fetches and empty descriptions are dropped without a log.
                         if (!outcome || !outcome->data)
                             return;
                         const QMap<QString, QString> fields = parseDescription(*outcome->data);
                         if (!fields.isEmpty())
                             applyDescription(id, fields);
                     });
}

void PXSSDPDiscovery::applyDescription(const QString &id, const QMap<QString, QString> &fields)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A fetch ending after stop, or for an id not held in the current run, changes nothing.
    if (!m_isStarted)
        return;
    const auto it = m_devicesByID.find(id);
    if (it == m_devicesByID.end())
        return;
    it.value() = withDescription(it.value(), fields);
    deliver();
}

void PXSSDPDiscovery::deliver()
{
    if (m_streamFinished)
        return;
    // QHash order is arbitrary; sorting by id gives listeners the same order on every emission.
    QList<Device> devices = m_devicesByID.values();
    std::sort(devices.begin(), devices.end(), [](const Device &a, const Device &b) { return a.id < b.id; });
    Q_EMIT devicesChanged(devices);
}
