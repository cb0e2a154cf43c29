/*
 * The prober lives on its own QThread. Public calls either queue work to that thread or block on
 * it through onQueueSync, and start and stop reach it as startOnQueue and stopOnQueue. Starting
 * sets up a reachability monitor and a PXTimer that sends one wave per tick after an initial
 * burst; each wave sends the 2005 Probe on every open socket and, dialectGap later, the 1.1 Probe.
 * Replies from local senders are merged into m_matches by endpoint address, announced through
 * devicesChanged and delivered as the whole map into the current stream, and each stored record
 * may start one GetDeviceInformation fetch per address and service URL, whose answer is laid over
 * the stored record. A change of reachability empties the records and request keys, and a return
 * to reachable reopens sockets and sends a fresh burst after resumeDelay.
 */
#include "Pexora/probes/PXOnvifDeviceProber.h"

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXProbesLog.h"
#include "Pexora/probes/PXReachability.h"
#include "Pexora/probes/PXTimer.h"
#include "Pexora/probes/PXWSDiscoveryMessage.h"
#include "Pexora/probes/PXXmlSupport.h"

#include <QFileInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <QUuid>

#include <libxml/tree.h>

namespace {

// These tags appear only in the log line of a failed send, one per Probe dialect.
constexpr int probeTag2005 = 2005;
constexpr int probeTag2009 = 2009;
// extractTagFrom cuts longer element text to this many UTF-16 code units.
constexpr qsizetype maxTagCharacters = 500;
// The device-information answer is read up to this many bytes; a larger one is cut and unread.
constexpr qsizetype maxDeviceInformationBytes = 131072;

// Rounds to the nearest millisecond and clamps below at zero: 0.15 s gives 150 ms, 0.4004 s gives
// 400 ms, and -1 s gives 0.
int milliseconds(double seconds)
{
    return std::max(0, int(seconds * 1000.0 + 0.5));
}

// Depth-first, document order: the first element whose local name is `name`, whatever its
// prefix or namespace, compared without case as devices spell these names inconsistently.
const xmlNode *findElement(const xmlNode *node, const QByteArray &name)
{
    // Each sibling is tested, then its whole subtree is searched before the next sibling, so a
    // nested match wins over a later sibling; recursion depth follows the document's nesting.
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && node->name
            && qstricmp(reinterpret_cast<const char *>(node->name), name.constData()) == 0)
            return node;
        if (const xmlNode *found = findElement(node->children, name))
            return found;
    }
    return nullptr;
}

// A missing element, or text that is empty after trimming, yields no value, so whitespace-only
// fields count as absent.
std::optional<QString> extractTagFrom(const xmlDoc *document, const QString &name)
{
    const xmlNode *element = findElement(PXXmlSupport::rootElement(document), name.toUtf8());
    if (!element)
        return std::nullopt;
    QString text = PXXmlSupport::textContent(element).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() > maxTagCharacters) {
        qsizetype cut = maxTagCharacters;
        // A cut must not split a surrogate pair: if unit 500 is a high surrogate, the cut moves to
        // 499 and the whole pair is dropped.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

} // namespace

// --- Life ------------------------------------------------------------------------------------

PXOnvifDeviceProber &PXOnvifDeviceProber::shared()
{
    // Lives as long as the process: scans come and go, the prober and its thread stay.
    static PXOnvifDeviceProber *const instance = create().release();
    return *instance;
}

PXOnvifDeviceProber::Handle PXOnvifDeviceProber::create()
{
    return create(Config());
}

PXOnvifDeviceProber::Handle PXOnvifDeviceProber::create(const Config &config)
{
    // The thread has no parent; the Deleter quits it, waits for it and deletes it. The prober is
    // moved before the thread starts, so its timers, sockets and queued calls all run on that
    // thread.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("PXOnvifDeviceProber.queue"));
    auto *prober = new PXOnvifDeviceProber(config);
    prober->moveToThread(thread);
    thread->start();
    return Handle(prober);
}

void PXOnvifDeviceProber::Deleter::operator()(PXOnvifDeviceProber *prober) const
{
    QThread *thread = prober->thread();
    // On the prober's own thread the blocking call below would wait on itself and never return.
    Q_ASSERT(QThread::currentThread() != thread);
    // stopOnQueue has to run on the prober's thread, which owns the sockets, timer and monitor;
    // blocking makes sure it has finished before the loop is asked to quit.
    QMetaObject::invokeMethod(
        prober,
        [prober] {
            prober->stopOnQueue();
            prober->deleteLater(); // runs when the thread's loop ends, before the thread finishes
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    // Deleting the thread is only done after wait() returns, when the prober's deferred delete has
    // already run.
    delete thread;
}

PXOnvifDeviceProber::PXOnvifDeviceProber(const Config &config)
    : m_config(config)
{
    // Registration lets these types travel through queued signals, such as a stream's
    // matchesChanged to the consumer's thread.
    qRegisterMetaType<PXOnvifProbeMatch>();
    qRegisterMetaType<PXOnvifProbeMatchMap>();
    PXXmlSupport::initialize();
}

PXOnvifDeviceProber::~PXOnvifDeviceProber() = default;

template<typename F>
void PXOnvifDeviceProber::onQueueSync(F &&f)
{
    // On the prober's thread the work runs in place, because a BlockingQueuedConnection to one's
    // own thread deadlocks; callers may capture by reference since they wait either way.
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// --- Public entry points ---------------------------------------------------------------------

std::shared_ptr<PXOnvifMatchStream> PXOnvifDeviceProber::stateStream()
{
    std::lock_guard lock(m_streamMutex);
    // A live, unfinished stream is handed out again; a cancelled or released one is replaced, so
    // deliveries reach one stream at a time.
    if (std::shared_ptr<PXOnvifMatchStream> current = m_continuation.lock(); current && !current->isFinished())
        return current;
    // The stream stays on the consumer's thread; it handles no events, so whichever thread
    // releases it last may delete it.
    std::shared_ptr<PXOnvifMatchStream> stream(new PXOnvifMatchStream, [](PXOnvifMatchStream *s) {
        s->cancel();
        delete s;
    });
    // Only a weak reference is kept: the consumers' references alone keep the stream alive, and
    // deliver() skips it once they are gone.
    m_continuation = stream;
    return stream;
}

void PXOnvifDeviceProber::start()
{
    // Queued, so start() returns at once; a repeated start is turned away in startOnQueue.
    QMetaObject::invokeMethod(this, &PXOnvifDeviceProber::startOnQueue, Qt::QueuedConnection);
}

void PXOnvifDeviceProber::stop()
{
    QMetaObject::invokeMethod(this, &PXOnvifDeviceProber::stopOnQueue, Qt::QueuedConnection);
}

void PXOnvifDeviceProber::resetMatches()
{
    // Blocking means the records and request keys are already gone when the call returns, so no
    // reply handled afterwards merges into old records.
    onQueueSync([this] {
        m_matches.clear();
        m_deviceInformationRequests.clear();
    });
}

PXOnvifDeviceProber::Matches PXOnvifDeviceProber::matches()
{
    Matches copy;
    // The copy is made on the prober's thread while the caller waits, so it is one consistent
    // snapshot of the map.
    onQueueSync([this, &copy] { copy = m_matches; });
    return copy;
}

// --- Start, stop, reachability ---------------------------------------------------------------

void PXOnvifDeviceProber::startOnQueue()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(lcProbes) << "ONVIF start: isStarted =" << m_started.load();
    if (m_started.load())
        return;
    m_started.store(true);

    // Parented to the prober, so it is destroyed with it; when the notifier cannot start, the
    // monitor is deleted at once and m_reachable stays as it was.
    auto *reachability = new PXReachability(this);
    connect(reachability, &PXReachability::reachabilityChanged, this, &PXOnvifDeviceProber::reachabilityChanged);
    QString error;
    if (reachability->startNotifier(&error)) {
        m_reachability = reachability;
    } else {
        qCDebug(lcProbes) << "ONVIF reachability monitor failed:" << error;
        delete reachability;
    }
    // Probing starts before any reachability report: while m_reachable is false openSockets opens
    // nothing, so the first burst's waves find no sockets until resumeProbing.
    startProbing();
}

void PXOnvifDeviceProber::stopOnQueue()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(lcProbes) << "ONVIF stop: isStarted =" << m_started.load();
    if (!m_started.load())
        return;
    // The flag is cleared first, so waves and resumes already queued return early; the monitor
    // goes next so no further report schedules a resume, then the timer, sockets and records.
    m_started.store(false);
    if (m_reachability) {
        m_reachability->stopNotifier();
        m_reachability->deleteLater();
        m_reachability = nullptr;
    }
    if (m_timer) {
        m_timer->stop();
        m_timer.reset();
    }
    closeSockets();
    emptyMatches();
}

void PXOnvifDeviceProber::startProbing()
{
    // An existing timer means probing already runs; stopOnQueue resets it, so a later start builds
    // a new one.
    if (m_timer)
        return;
    // The identifier joins the file name, line, method name and a fresh upper-case UUID, so each
    // timer gets its own name.
    const QString identifier = QFileInfo(QStringLiteral(__FILE__)).fileName() + QLatin1Char('+')
        + QString::number(__LINE__) + QStringLiteral("::startProbing() ")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Through the QPointer a tick that arrives after the prober is gone does nothing.
    QPointer<PXOnvifDeviceProber> weak(this);
    m_timer = std::make_unique<PXTimer>(identifier, m_config.waveInterval, true, this, [weak] {
        if (weak)
            weak->sendProbes(1);
    });
    m_timer->setTimeInterval(m_config.waveInterval);
    // The burst is sent at once; with the defaults its three waves fire near 0, 0.4 and 0.8 s,
    // each up to 0.15 s later, and the timer then adds one wave per tick.
    sendProbes(m_config.burstWaves);
}

void PXOnvifDeviceProber::reachabilityChanged(bool reachable)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(lcProbes) << "ONVIF reachability:" << reachable;
    // Each new monitor reports the current state first. When that is the state already known,
    // nothing changed: emptying the records then would only race the burst that start() sent
    // and ask the cameras it found a second time.
    if (m_reachabilityReported && reachable == m_reachable)
        return;
    // The first report always gets past the check above, whatever its value.
    m_reachabilityReported = true;
    // Another network may hold other devices under the same endpoint addresses.
    emptyMatches();
    // Only a change from unreachable to reachable schedules a resume; losing the network empties
    // the records and leaves the sockets as they are.
    if (!m_reachable && reachable)
        QTimer::singleShot(milliseconds(m_config.resumeDelay), this, &PXOnvifDeviceProber::resumeProbing);
    m_reachable = reachable;
}

void PXOnvifDeviceProber::resumeProbing()
{
    // A resume that fires after stop does nothing.
    if (!m_started.load())
        return;
    // openSockets returns early while sockets exist, so a resume then only sends the burst.
    openSockets();
    sendProbes(m_config.burstWaves);
}

// --- Sockets and sending ---------------------------------------------------------------------

void PXOnvifDeviceProber::openSockets()
{
    // Nothing opens while unreachable, and nothing more while any socket exists, so a partly
    // opened set is kept as it is.
    if (!m_reachable || !m_sockets.isEmpty())
        return;
    struct Family {
        QString group;
        QHostAddress any;
    };
    const Family families[] = {
        {m_config.ipv4Address, QHostAddress(QHostAddress::AnyIPv4)},
        {m_config.ipv6Address, QHostAddress(QHostAddress::AnyIPv6)},
    };
    // Sockets gather in a local list, so m_sockets stays empty when every attempt fails and the
    // next sendProbes tries again.
    QList<ProbeSocket> opened;
    for (const QString &name : PXLocalNetwork::multicastInterfaces()) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(name);
        for (const Family &family : families) {
            auto *socket = new QUdpSocket(this);
            socket->setProxy(QNetworkProxy::NoProxy); // multicast on the local link only
            // Each interface and family has its own socket on the shared port, so replies
            // arrive whichever socket the kernel picks; Qt enables broadcast on IPv4 sockets.
            QString error;
            // An unknown interface name fails both families with the same message.
            if (!interface.isValid()) {
                error = QStringLiteral("no such interface");
            } else if (!socket->bind(family.any, m_config.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
                error = socket->errorString();
            } else {
                // The outgoing interface is set before joining, so Probes sent on this socket
                // leave through this interface.
                socket->setMulticastInterface(interface);
                if (!socket->joinMulticastGroup(QHostAddress(family.group), interface))
                    error = socket->errorString();
            }
            if (!error.isEmpty()) {
                qCDebug(lcProbes).noquote() << "ONVIF socket failed for " + name + ", " + family.group + ": " + error;
                socket->close();
                delete socket;
                continue;
            }
            // The socket pointer is captured raw; the connection ends when the socket is deleted.
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readDatagrams(socket); });
            opened.append({socket, family.group, name});
        }
    }
    if (!opened.isEmpty())
        m_sockets = opened;
}

void PXOnvifDeviceProber::closeSockets()
{
    // m_sockets is emptied before the sockets close, so nothing that runs meanwhile sees sockets
    // being torn down.
    const QList<ProbeSocket> sockets = std::exchange(m_sockets, {});
    for (const ProbeSocket &probeSocket : sockets) {
        if (probeSocket.socket) {
            probeSocket.socket->close();
            probeSocket.socket->deleteLater(); // also cancels its pending 1.1 sends
        }
    }
}

void PXOnvifDeviceProber::sendProbes(int waves)
{
    // An empty serialization of either dialect stops the whole send, so the other dialect goes out
    // alone never.
    if (PXOnvifProbeRequest2005().serialized().isEmpty() || PXOnvifProbeRequest2009().serialized().isEmpty())
        return;
    if (m_sockets.isEmpty())
        openSockets();
    for (int i = 0; i < waves; ++i) {
        // When jitter is zero or negative the bound is 1e-9 s, which rounds to no delay, since
        // bounded() needs a positive limit.
        const double jitter = QRandomGenerator::global()->bounded(m_config.waveJitter > 0 ? m_config.waveJitter : 1e-9);
        // Wave i fires at i times waveSpacing plus its jitter: i = 2 with 0.1 s jitter gives 0.9
        // s, so 900 ms.
        QTimer::singleShot(milliseconds(i * m_config.waveSpacing + jitter), this, &PXOnvifDeviceProber::sendWave);
    }
}

void PXOnvifDeviceProber::sendWave()
{
    // Waves scheduled before a stop do nothing.
    if (!m_started.load())
        return;
    for (const ProbeSocket &probeSocket : std::as_const(m_sockets)) {
        if (!probeSocket.socket)
            continue;
        // Each Probe is a new message with a MessageID of its own: receivers drop a repeated
        // MessageID as a retransmission, so a reused one would go unanswered after the first.
        sendDatagram(probeSocket, PXOnvifProbeRequest2005().serialized(), probeTag2005);
        // With the socket as context, the 1.1 send is dropped if the socket is deleted first; the
        // m_started check covers a stop in between.
        QTimer::singleShot(milliseconds(m_config.dialectGap), probeSocket.socket.data(), [this, probeSocket] {
            if (m_started.load())
                sendDatagram(probeSocket, PXOnvifProbeRequest2009().serialized(), probeTag2009);
        });
    }
}

void PXOnvifDeviceProber::sendDatagram(const ProbeSocket &probeSocket, const QByteArray &bytes, int tag)
{
    if (!probeSocket.socket || bytes.isEmpty())
        return;
    // An IPv6 group needs the interface as its scope id, or the link-local multicast has no
    // interface to leave by.
    QHostAddress group(probeSocket.multicastAddress);
    if (group.protocol() == QAbstractSocket::IPv6Protocol)
        group.setScopeId(probeSocket.interfaceName);
    // A failed send is only logged and not retried; the next wave sends again.
    if (probeSocket.socket->writeDatagram(bytes, group, m_config.port) < 0) {
        qCDebug(lcProbes).noquote() << "ONVIF send" << tag << "failed on" << probeSocket.interfaceName
                                    << probeSocket.multicastAddress << ":" << probeSocket.socket->errorString();
    }
}

// --- Receiving -------------------------------------------------------------------------------

void PXOnvifDeviceProber::readDatagrams(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        // Reading into a null buffer discards the oversized datagram, so the loop moves on to the
        // next one.
        if (size > PXWSDiscoveryMessage::maxDatagramBytes) {
            qCDebug(lcProbes) << "ONVIF datagram of" << size << "bytes dropped";
            socket->readDatagram(nullptr, 0);
            continue;
        }
        // A negative pending size is clamped to zero before receiving.
        const QNetworkDatagram datagram = socket->receiveDatagram(std::max<qint64>(size, 0));
        handleDatagram(datagram.data(), datagram.senderAddress());
    }
}

void PXOnvifDeviceProber::handleDatagram(const QByteArray &datagram, const QHostAddress &sender)
{
    // Only a device of the local networks can be a camera here; anything else that reaches the
    // port (a routed or spoofed sender) is not allowed to plant records or service addresses.
    if (!PXLocalNetwork::isLocalAddress(sender)) {
        qCDebug(lcProbes) << "ONVIF datagram from non-local sender dropped:" << sender.toString();
        return;
    }
    const PXWSDiscoveryMessage::Document document = PXWSDiscoveryMessage::parseDatagram(datagram);
    // A datagram that does not parse as a discovery message is dropped without a log line.
    if (!document)
        return;
    const PXOnvifProbeResponse response(0, std::nullopt, document);
    // Only a response that carries matches reaches the record map.
    if (response.matches)
        handleMatches(*response.matches);
}

void PXOnvifDeviceProber::handleMatches(const QList<Match> &records)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (const Match &record : records) {
        // A record without an endpoint address cannot be keyed and is skipped.
        if (!record.address || record.address->isEmpty())
            continue;
        const auto stored = m_matches.constFind(*record.address);
        if (stored == m_matches.constEnd()) {
            // The cap applies only to new addresses; known records still merge replies.
            if (m_matches.size() >= m_config.maxMatches) {
                qCDebug(lcProbes) << "ONVIF record limit reached; dropped" << *record.address;
                continue;
            }
            storeAndAnnounce(record);
            continue;
        }
        // Stored values win in merged(); only a real change stores and announces, so the identical
        // reply each wave brings delivers nothing.
        const Match merged = stored->merged(record);
        if (merged != *stored)
            storeAndAnnounce(merged);
    }
}

void PXOnvifDeviceProber::storeAndAnnounce(const Match &record)
{
    // Stored before delivery, so the stream and devicesChanged both see the new record; the
    // information request comes last.
    m_matches.insert(*record.address, record);
    deliver();
    Q_EMIT devicesChanged(record);
    requestDeviceInformation(record);
}

void PXOnvifDeviceProber::emptyMatches()
{
    // A request key lives exactly as long as the records: a camera found again after the map
    // was emptied is asked again, or its record would stay without device information.
    m_matches.clear();
    m_deviceInformationRequests.clear();
}

void PXOnvifDeviceProber::deliver()
{
    std::shared_ptr<PXOnvifMatchStream> stream;
    {
        // The lock is held only to take the pointer; yield runs outside it, so stateStream() on
        // another thread never waits for a delivery.
        std::lock_guard lock(m_streamMutex);
        stream = m_continuation.lock();
    }
    if (stream)
        stream->yield(m_matches);
}

// --- Device information ----------------------------------------------------------------------

void PXOnvifDeviceProber::requestDeviceInformation(const Match &record)
{
    if (!record.address || !record.xaddrs || record.xaddrs->isEmpty())
        return;
    // Only the first service address is asked.
    const QUrl url = record.xaddrs->first();
    // The host has to be local, so a reply cannot send the fetch to a host outside the local
    // networks.
    if (url.host().isEmpty() || !PXLocalNetwork::isLocalHost(url.host()))
        return;
    const QString key = *record.address + QLatin1Char('|') + url.toString(QUrl::FullyEncoded);
    if (m_deviceInformationRequests.contains(key))
        return;
    // The key goes in before the answer comes, so a failed fetch is not retried until the records
    // are emptied.
    m_deviceInformationRequests.insert(key);
    qCDebug(lcProbes) << "ONVIF device information requested:" << key;
    fetchDeviceInformation(url, *record.address);
}

void PXOnvifDeviceProber::fetchDeviceInformation(const QUrl &url, const QString &address)
{
    DataLoader::Request request;
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.headers = {{QByteArrayLiteral("Content-Type"), deviceInformationContentType()}};
    request.body = deviceInformationRequestBody();
    request.timeoutInterval = 60;
    QPointer<PXOnvifDeviceProber> weak(this);
    DataLoader::load(request, m_config.deviceInformationMaxBytes, m_config.deviceInformationTimeout, this,
                     [weak, address](const std::optional<DataLoaderResult> &result) {
                         // An answer is dropped when the prober is gone, stopped, or no longer
                         // holds the record; applying() lays the present fields over the record,
                         // and only deliver() follows, without devicesChanged.
                         if (!weak)
                             return;
                         const std::optional<DeviceInformation> information = readDeviceInformation(result);
                         if (!information || !weak->m_started.load())
                             return;
                         const auto stored = weak->m_matches.find(address);
                         if (stored == weak->m_matches.end())
                             return;
                         *stored = stored->applying(*information);
                         weak->deliver();
                     });
}

QByteArray PXOnvifDeviceProber::deviceInformationRequestBody()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">\n"
                             "  <s:Body>\n"
                             "    <GetDeviceInformation xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>\n"
                             "  </s:Body>\n"
                             "</s:Envelope>");
}

QByteArray PXOnvifDeviceProber::deviceInformationContentType()
{
    return QByteArrayLiteral("application/soap+xml; charset=utf-8; "
                             "action=\"http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation\"");
}

std::optional<PXOnvifDeviceProber::DeviceInformation>
PXOnvifDeviceProber::readDeviceInformation(const std::optional<DataLoaderResult> &result)
{
    // An absent result or a status outside 200 to 299 yields no value, as does an empty body.
    if (!result || !result->statusCode || *result->statusCode < 200 || *result->statusCode > 299)
        return std::nullopt;
    if (!result->data || result->data->isEmpty())
        return std::nullopt;
    // The answer goes through the same guarded parser as discovery replies; one that was cut at
    // the cap, is not UTF-8 or carries a DTD is not read at all.
    const PXXmlSupport::Document document = PXXmlSupport::parse(*result->data, maxDeviceInformationBytes);
    if (!document)
        return std::nullopt;
    DeviceInformation information;
    information.manufacturer = extractTagFrom(document.get(), QStringLiteral("Manufacturer"));
    information.model = extractTagFrom(document.get(), QStringLiteral("Model"));
    information.firmwareVersion = extractTagFrom(document.get(), QStringLiteral("FirmwareVersion"));
    information.serialNumber = extractTagFrom(document.get(), QStringLiteral("SerialNumber"));
    information.hardwareID = extractTagFrom(document.get(), QStringLiteral("HardwareId"));
    // A document that parses but holds none of the five fields yields no value, the same as a
    // failed fetch.
    if (information == DeviceInformation{})
        return std::nullopt;
    return information;
}

std::optional<QString> PXOnvifDeviceProber::extractTag(const QString &name, const QByteArray &document)
{
    // The same parse and lookup as readDeviceInformation, for one field.
    const PXXmlSupport::Document parsed = PXXmlSupport::parse(document, maxDeviceInformationBytes);
    if (!parsed)
        return std::nullopt;
    return extractTagFrom(parsed.get(), name);
}
