/*
 * Tests the DNS-SD browsing layer. First come the plain helpers for TXT parsing, error texts,
 * registration records and ServiceInfo; then a Browser driven through a FakeBackend. The Browser
 * builds its backend through a factory on its own thread. Harness captures the fake there and,
 * through onQueue, runs every injected answer and every read of the fake's state on that thread
 * with a blocking queued call, so the browser has handled an answer by the time the helper
 * returns. The fake hands out operation IDs from 1 in call order, which is why tests use 1 for the
 * first resolve and 2 for the first address lookup.
 */
#include "Pexora/probes/PXDiscovery.h"
#include "Pexora/probes/PXDiscoveryService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace PXDiscovery;

namespace {

using TxtMap = QMap<QString, QString>;

// A DNS-SD responder of the test's own: it records what the browser asks of it, and the test
// plays the answers on the browser's thread.
class FakeBackend final : public QObject, public Backend
{
public:
    // listener is the browser's callback sink; unavailable makes startBrowse fail.
    explicit FakeBackend(Listener &listener, bool unavailable)
        : listener(listener)
        , unavailable(unavailable)
    {
    }
    // Records how many operations were still unreleased when the backend was destroyed.
    ~FakeBackend() override { liveAtDestruction = int(live.size()); }

    // Static and atomic because it is written on the browser's thread and read after the Harness
    // is gone. A value of -1 means not yet written.
    static inline std::atomic<int> liveAtDestruction{-1};

    // When unavailable, it reports failure through the listener before returning false and records
    // no call.
    bool startBrowse(const QString &type, const QString &domain) override
    {
        if (unavailable) {
            listener.backendUnavailable(QStringLiteral("no daemon"));
            return false;
        }
        calls.append(QStringLiteral("browse ") + type + QLatin1Char(' ') + domain);
        return true;
    }
    void stopBrowse() override { calls.append(QStringLiteral("stop browse")); }
    // Each started operation takes the next ID and stays in live until released.
    OperationID startResolve(quint32 index, const QString &name, const QString &type, const QString &domain) override
    {
        // name, type and domain fill %1 to %3, and the index then fills %4.
        calls.append(QStringLiteral("resolve %1 %2 %3 %4").arg(name, type, domain).arg(index));
        live.insert(next);
        return next++;
    }
    OperationID startAddressLookup(quint32 index, const QString &host) override
    {
        calls.append(QStringLiteral("lookup %1 %2").arg(host).arg(index));
        live.insert(next);
        return next++;
    }
    // QVERIFY fails the test if the browser releases an ID it never got, or releases one twice.
    void release(OperationID operation) override
    {
        QVERIFY(live.remove(operation));
        calls.append(QStringLiteral("release %1").arg(operation));
    }

    Listener &listener;
    const bool unavailable;
    QStringList calls;
    QSet<OperationID> live;
    // Shared by resolves and lookups, so IDs count across both kinds of operation.
    OperationID next = 1;
};

// One browser over a fake responder, with helpers that run on the browser's thread.
struct Harness {
    // The factory publishes the fake through the atomic backend so the test thread can reach it.
    // lists records each servicesChanged emission with the list as its first argument.
    explicit Harness(const QString &type = QStringLiteral("_http._tcp."), bool unavailable = false)
        : browser(QStringLiteral("local"), type,
                  [this, unavailable](Backend::Listener &listener) {
                      auto fake = std::make_unique<FakeBackend>(listener, unavailable);
                      backend = fake.get();
                      return fake;
                  })
        , lists(&browser, &Browser::servicesChanged)
    {
    }

    // backend turns non-null only after the browser's thread has run the factory. A true result
    // means onQueue has a target.
    bool start()
    {
        browser.start();
        return QTest::qWaitFor([this] { return backend.load() != nullptr; }, 2000);
    }

    // BlockingQueuedConnection runs f on the fake's thread and waits for it to finish, so f and
    // the locals it captures by reference are still alive while it runs.
    template<typename F>
    void onQueue(F &&f)
    {
        FakeBackend *fake = backend.load();
        QMetaObject::invokeMethod(fake, [fake, &f] { f(*fake); }, Qt::BlockingQueuedConnection);
    }

    // Interface 2 and domain local. match the interface the resolve and address helpers answer on.
    void add(const QString &name, quint32 index = 2, const QString &type = QStringLiteral("_http._tcp."),
             const QString &domain = QStringLiteral("local."))
    {
        // The PXDiscovery::add flag marks an instance as appearing.
        onQueue([&](FakeBackend &b) { b.listener.browseAnswer(PXDiscovery::add, index, 0, name, type, domain); });
    }
    void remove(const QString &name, quint32 index = 2)
    {
        onQueue([&](FakeBackend &b) {
            // Flags of 0 mean the instance left; the type is fixed to the default.
            b.listener.browseAnswer(0, index, 0, name, QStringLiteral("_http._tcp."), QStringLiteral("local."));
        });
    }
    // Answers on interface 2 with a fixed full name. A nonzero error or an empty host exercises
    // the drop paths.
    void resolve(Backend::OperationID op, const QString &host, quint16 port, const QByteArray &txt = {}, qint32 error = 0)
    {
        onQueue([&](FakeBackend &b) {
            b.listener.resolveAnswer(op, 0, 2, error, QStringLiteral("full"), host, port, txt);
        });
    }
    void address(Backend::OperationID op, const QString &text, quint32 flags)
    {
        // flags decide whether the address is added or withdrawn, and whether more answers follow.
        onQueue([&](FakeBackend &b) { b.listener.addressAnswer(op, flags, 2, 0, QStringLiteral("cam.local."), text); });
    }
    // Read on the fake's thread, so the copy does not race with appends made there.
    QStringList calls()
    {
        QStringList result;
        onQueue([&](FakeBackend &b) { result = b.calls; });
        return result;
    }
    QSet<Backend::OperationID> live()
    {
        QSet<Backend::OperationID> result;
        onQueue([&](FakeBackend &b) { result = b.live; });
        return result;
    }

    // Atomic because the factory writes it on the browser's thread while start polls it from the
    // test thread. It is declared before browser, so it is initialised before the factory can run.
    std::atomic<FakeBackend *> backend{nullptr};
    Browser browser;
    QSignalSpy lists;
};

// Builds a TXT record as length-prefixed strings, each preceded by one byte holding its size, so
// a=1 becomes the byte 3 followed by a, = and 1.
QByteArray txt(std::initializer_list<QByteArray> strings)
{
    QByteArray record;
    for (const QByteArray &s : strings)
        record += char(s.size()) + s;
    return record;
}

} // namespace

class tst_PXDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseTXTRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<TxtMap>("map");

        QTest::newRow("empty") << QByteArray() << TxtMap{};
        QTest::newRow("keys lower-cased, values kept")
            << txt({"path=/", "Model=X"}) << TxtMap{{"path", "/"}, {"model", "X"}};
        QTest::newRow("no equals sign") << txt({"flag"}) << TxtMap{{"flag", ""}};
        QTest::newRow("value after the first equals") << txt({"a=b=c"}) << TxtMap{{"a", "b=c"}};
        QTest::newRow("empty key") << txt({"=v"}) << TxtMap{{"", "v"}};
        // Keys are lower-cased before insertion, so K=2 overwrites k=1.
        QTest::newRow("later key wins") << txt({"k=1", "K=2"}) << TxtMap{{"k", "2"}};
        // A zero length byte stops parsing, so b=2 after it is never read.
        QTest::newRow("zero-length string ends the walk")
            << txt({"a=1", "", "b=2"}) << TxtMap{{"a", "1"}};
        QTest::newRow("single zero byte") << QByteArray(1, '\0') << TxtMap{};
        // The length byte 9 claims more than the three bytes that follow. That string is dropped,
        // and what came before is kept.
        QTest::newRow("string running past the end")
            << txt({"a=1"}) + QByteArray("\x09" "b=2", 4) << TxtMap{{"a", "1"}};
        // A final byte of 0xff claims 255 bytes with none after it.
        QTest::newRow("length byte alone at the end") << txt({"a=1"}) + QByteArray(1, '\xff') << TxtMap{{"a", "1"}};
        QTest::newRow("invalid UTF-8 replaced")
            << txt({QByteArray("k=\xff\xfe")}) << TxtMap{{"k", QString(2, QChar::ReplacementCharacter)}};
        QTest::newRow("binary value")
            << txt({QByteArray("bin=\x00\x01\x02", 7)}) << TxtMap{{"bin", QString::fromLatin1("\x00\x01\x02", 3)}};
        // long= plus 250 bytes is 255, the most one length byte can hold.
        QTest::newRow("longest string") << txt({"long=" + QByteArray(250, 'x')}) << TxtMap{{"long", QString(250, u'x')}};
        // 300 strings cycle through the ten keys k0 to k9, so each key keeps its last value, 290
        // to 299.
        const QByteArray many = [] {
            QByteArray r;
            for (int i = 0; i < 300; ++i)
                r += txt({"k" + QByteArray::number(i % 10) + "=" + QByteArray::number(i)});
            return r;
        }();
        QTest::newRow("many strings") << many
                                      << TxtMap{{"k0", "290"}, {"k1", "291"}, {"k2", "292"}, {"k3", "293"}, {"k4", "294"},
                                                {"k5", "295"}, {"k6", "296"}, {"k7", "297"}, {"k8", "298"}, {"k9", "299"}};
    }

    void parseTXTRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(TxtMap, map);
        QCOMPARE(PXDiscovery::parseTXTRecord(record), map);
    }

    void parseTXTRecordBounds()
    {
        // A null pointer with a positive length and a negative length both give an empty map.
        QCOMPARE(PXDiscovery::parseTXTRecord(nullptr, 10), TxtMap{});
        const QByteArray record = txt({"a=1"});
        QCOMPARE(PXDiscovery::parseTXTRecord(reinterpret_cast<const uchar *>(record.constData()), -1), TxtMap{});
        // A length that stops inside the string reads nothing past it.
        QCOMPARE(PXDiscovery::parseTXTRecord(reinterpret_cast<const uchar *>(record.constData()), 3), TxtMap{});
    }

    void errorDescription_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Named codes get their own text. Rows -65546, -65573 and -65792 fall to the generic mDNS
        // text, while -65793, one below -65792, and positive codes get the unknown-code text.
        QTest::newRow("0") << 0 << "No Error";
        QTest::newRow("no such name") << -65538 << "No Such Name";
        QTest::newRow("name conflict") << -65548 << "Name Conflict";
        QTest::newRow("not running") << -65563 << "Service Not Running (Background daemon not running)";
        QTest::newRow("stale data") << -65572 << "Stale Data";
        QTest::newRow("-65546") << -65546 << "mDNS Error (code in range FFFE FF00 to FFFE FFFF)";
        QTest::newRow("-65573") << -65573 << "mDNS Error (code in range FFFE FF00 to FFFE FFFF)";
        QTest::newRow("-65792") << -65792 << "mDNS Error (code in range FFFE FF00 to FFFE FFFF)";
        QTest::newRow("-65793") << -65793 << "Unknown error code: -65793";
        QTest::newRow("positive") << 7 << "Unknown error code: 7";
    }

    void errorDescription()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(PXDiscovery::errorDescription(code), text);
    }

    void registrationTxtRecord_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QByteArray>>("record");
        // Absent text gives an empty record. Present text gives one length byte and its UTF-8
        // bytes without a trailing zero, so empty text is a single zero byte.
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QByteArray>(QByteArray());
        QTest::newRow("six bytes, no trailing zero")
            << std::optional<QString>(QStringLiteral("Pexora")) << std::optional<QByteArray>(QByteArray("\x06Pexora"));
        QTest::newRow("empty text") << std::optional<QString>(QString())
                                    << std::optional<QByteArray>(QByteArray(1, '\0'));
        QTest::newRow("UTF-8 length") << std::optional<QString>(QStringLiteral("é"))
                                      << std::optional<QByteArray>(QByteArray("\x02\xc3\xa9"));
        QTest::newRow("255 bytes fit") << std::optional<QString>(QString(255, u'a'))
                                       << std::optional<QByteArray>(char(255) + QByteArray(255, 'a'));
        // Over 255 UTF-8 bytes gives nullopt. 128 copies of U+00E9 take two bytes each, 256 in
        // all, and are refused although there are only 128 characters.
        QTest::newRow("256 bytes refused") << std::optional<QString>(QString(256, u'a')) << std::optional<QByteArray>();
        QTest::newRow("128 two-byte characters refused")
            << std::optional<QString>(QString(128, QChar(0xE9))) << std::optional<QByteArray>();
    }

    void registrationTxtRecord()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QByteArray>, record);
        // The records produced by txtRecord are checked to parse back as one lower-cased key.
        QCOMPARE(Service::txtRecord(text), record);
        // What is registered reads back as the one key it names.
        if (record && record->size() > 1)
            QCOMPARE(PXDiscovery::parseTXTRecord(*record).keys(), QStringList{text->toLower()});
    }

    void serviceInfoForm()
    {
        ServiceInfo info(QStringLiteral("Cam \"1\""), QStringLiteral("_rtsp._tcp."), QStringLiteral("local."), 3);
        // id joins name, type, domain and interface index with double dashes. info is name
        // followed by type and domain before resolution.
        QCOMPARE(info.id(), QStringLiteral("Cam \"1\"--_rtsp._tcp.--local.--3"));
        QCOMPARE(info.info(), QStringLiteral("Cam \"1\"._rtsp._tcp.local."));
        QCOMPARE(info.host(), std::nullopt);
        // Quotes in the name are escaped, and an unresolved host serialises as null with port 0
        // and empty addrs and txt.
        QCOMPARE(info.toJson(),
                 QByteArray("{\"id\":\"Cam \\\"1\\\"--_rtsp._tcp.--local.--3\",\"name\":\"Cam \\\"1\\\"\","
                            "\"type\":\"_rtsp._tcp.\",\"domain\":\"local.\",\"interfaceIndex\":3,\"host\":null,"
                            "\"port\":0,\"addrs\":[],\"info\":\"Cam \\\"1\\\"._rtsp._tcp.local.\",\"txt\":{}}"));

        // After resolution, info becomes the host up to its first dot, so cam.local. gives cam.
        info.setResolved(QStringLiteral("cam.local."), 554, {{QStringLiteral("md"), QStringLiteral("X")}});
        QCOMPARE(info.info(), QStringLiteral("cam"));
        // addAddress returns true only for an address not already held.
        QVERIFY(info.addAddress(QStringLiteral("10.0.0.5")));
        QVERIFY(!info.addAddress(QStringLiteral("10.0.0.5")));
        const QJsonObject json = QJsonDocument::fromJson(info.toJson()).object();
        QCOMPARE(json.value(QLatin1String("host")).toString(), QStringLiteral("cam.local."));
        QCOMPARE(json.value(QLatin1String("port")).toInt(), 554);
        QCOMPARE(json.value(QLatin1String("txt")).toObject().value(QLatin1String("md")).toString(), QStringLiteral("X"));

        // Identity is the instance on its interface; resolution does not enter it.
        ServiceInfo same(QStringLiteral("Cam \"1\""), QStringLiteral("_rtsp._tcp."), QStringLiteral("local."), 3);
        // The same instance on interface 4 is a different service.
        ServiceInfo other(QStringLiteral("Cam \"1\""), QStringLiteral("_rtsp._tcp."), QStringLiteral("local."), 4);
        QVERIFY(info == same);
        QCOMPARE(qHash(info), qHash(same));
        QVERIFY(!(info == other));
    }

    // The browse call passes the domain as given to the Browser, local with no trailing dot.
    void browseStartsOnStart()
    {
        Harness h;
        QVERIFY(h.start());
        QTRY_VERIFY(h.browser.isBrowsing());
        QCOMPARE(h.calls(), QStringList{QStringLiteral("browse _http._tcp. local")});
    }

    void duplicateAddGivesOneService()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.add(QStringLiteral("Cam"));
        // services() is read right after the helper returns: the blocking call means the answer
        // has already been handled.
        QCOMPARE(h.browser.services().size(), 1);
        // A repeated add for the same instance and interface is ignored, with one entry, one
        // resolve and one servicesChanged.
        QCOMPARE(h.calls().filter(QStringLiteral("resolve")).size(), 1);
        QTRY_COMPARE(h.lists.size(), 1);
    }

    void sameInstanceOnTwoInterfacesGivesTwo()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"), 2);
        h.add(QStringLiteral("Cam"), 3);
        const ServiceList services = h.browser.services();
        QCOMPARE(services.size(), 2);
        // Services keep arrival order.
        QCOMPARE(services[0]->interfaceIndex(), 2u);
        QCOMPARE(services[1]->interfaceIndex(), 3u);
        QTRY_COMPARE(h.lists.size(), 2);
        // Each emission carries the whole current list.
        QCOMPARE(h.lists.last().at(0).value<ServiceList>().size(), 2);
    }

    void answersWithMissingTextsDropped()
    {
        Harness h;
        QVERIFY(h.start());
        // Answers with an empty name, type or domain are each dropped.
        h.add(QString());
        h.add(QStringLiteral("Cam"), 2, QString());
        h.add(QStringLiteral("Cam"), 2, QStringLiteral("_http._tcp."), QString());
        QVERIFY(h.browser.services().isEmpty());
    }

    void metaQueryAnswerIsNeverResolved()
    {
        // serviceTypeQuery browses for service types. Each answer is listed as given, with name
        // and type holding parts of a type, and no resolve is started for it.
        Harness h{QString(serviceTypeQuery)};
        QVERIFY(h.start());
        h.add(QStringLiteral("_ipp"), 2, QStringLiteral("_tcp.local."), QStringLiteral("."));
        const ServiceList services = h.browser.services();
        QCOMPARE(services.size(), 1);
        QCOMPARE(services[0]->name(), QStringLiteral("_ipp"));
        QCOMPARE(services[0]->type(), QStringLiteral("_tcp.local."));
        QCOMPARE(services[0]->domain(), QStringLiteral("."));
        QVERIFY(h.calls().filter(QStringLiteral("resolve")).isEmpty());
    }

    void metaQueryListsAtMost64Types()
    {
        Harness h{QString(serviceTypeQuery)};
        QVERIFY(h.start());
        // Only the first maxServiceTypes arrivals are kept, so the last is _t63 and later types
        // are dropped rather than queued.
        for (int i = 0; i < 100; ++i)
            h.add(QStringLiteral("_t%1").arg(i), 2, QStringLiteral("_tcp.local."), QStringLiteral("."));
        const ServiceList services = h.browser.services();
        QCOMPARE(services.size(), maxServiceTypes);
        QCOMPARE(services.last()->name(), QStringLiteral("_t63"));
        // A type that leaves makes room for the next.
        h.onQueue([](FakeBackend &b) {
            // Removing _t0 and adding _t99 within one call shows that the freed slot goes to the
            // next add.
            b.listener.browseAnswer(0, 2, 0, QStringLiteral("_t0"), QStringLiteral("_tcp.local."), QStringLiteral("."));
            b.listener.browseAnswer(PXDiscovery::add, 2, 0, QStringLiteral("_t99"), QStringLiteral("_tcp.local."),
                                    QStringLiteral("."));
        });
        QCOMPARE(h.browser.services().last()->name(), QStringLiteral("_t99"));
    }

    void removalOfUnlistedInstanceChangesNothing()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        QTRY_COMPARE(h.lists.size(), 1);
        // Other was never listed, and Cam on interface 7 differs from the Cam listed on interface
        // 2, so neither removal matches.
        h.remove(QStringLiteral("Other"));
        h.remove(QStringLiteral("Cam"), 7);
        // The wait gives any stray emission time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(h.lists.size(), 1);
        QCOMPARE(h.browser.services().size(), 1);
    }

    void removalReleasesOperations()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        // ID 1 is the resolve started by the add, and ID 2 the lookup started by the resolve
        // answer.
        QCOMPARE(h.live(), (QSet<Backend::OperationID>{1, 2}));
        h.remove(QStringLiteral("Cam"));
        // Removal releases both operations before the service leaves the list.
        QVERIFY(h.browser.services().isEmpty());
        QVERIFY(h.live().isEmpty());
        // Three emissions: the add, the resolve, and the removal, whose list is empty.
        QTRY_COMPARE(h.lists.size(), 3);
        QCOMPARE(h.lists.last().at(0).value<ServiceList>(), ServiceList{});
    }

    void resolveFillsServiceAndLooksUpHost()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        // The resolve answer sets host, port and the parsed TXT, then starts a lookup for that
        // host on the answer's interface 2.
        h.resolve(1, QStringLiteral("cam-1.local."), 8080, txt({"path=/", "Model=X"}));
        const ServiceInfoPtr service = h.browser.services().value(0);
        QVERIFY(service);
        QCOMPARE(service->host(), std::optional<QString>(QStringLiteral("cam-1.local.")));
        QCOMPARE(service->port(), quint16(8080));
        QCOMPARE(service->txt(), (TxtMap{{"path", "/"}, {"model", "X"}}));
        QCOMPARE(service->info(), QStringLiteral("cam-1"));
        QVERIFY(h.calls().contains(QStringLiteral("lookup cam-1.local. 2")));
        QTRY_COMPARE(h.lists.size(), 2);
    }

    void failedOrIncompleteResolveDropped()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        // An error code, an empty host and an operation ID never handed out (99) each leave the
        // service unresolved and start no lookup.
        h.resolve(1, QStringLiteral("cam.local."), 80, {}, -65538);
        h.resolve(1, QString(), 80);
        h.resolve(99, QStringLiteral("cam.local."), 80);
        QCOMPARE(h.browser.services().value(0)->host(), std::nullopt);
        QVERIFY(h.calls().filter(QStringLiteral("lookup")).isEmpty());
    }

    void addressListedOnce()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        // add with moreComing keeps the lookup open. A repeated address is stored once, and the
        // scoped IPv6 text is kept whole, so matching needs the exact text.
        h.address(2, QStringLiteral("10.77.0.10"), add | moreComing);
        h.address(2, QStringLiteral("10.77.0.10"), add | moreComing);
        h.address(2, QStringLiteral("fe80::1%pxself"), add | moreComing);
        QCOMPARE(h.browser.services().value(0)->addrs(),
                 (QStringList{QStringLiteral("10.77.0.10"), QStringLiteral("fe80::1%pxself")}));
        QCOMPARE(h.browser.servicesForAddress(QStringLiteral("fe80::1%pxself")).size(), 1);
        QCOMPARE(h.browser.servicesForAddress(QStringLiteral("fe80::1")).size(), 0);
    }

    void withdrawnAddressIsRemoved()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        QTRY_COMPARE(h.lists.size(), 2);
        // Flags without add withdraw an address. Withdrawing one that was never listed changes
        // nothing and emits nothing.
        h.address(2, QStringLiteral("10.77.0.10"), moreComing);
        QTest::qWait(50);
        QVERIFY(h.browser.services().value(0)->addrs().isEmpty());
        QCOMPARE(h.lists.size(), 2);
        // An address found and then withdrawn is gone from the service, and the list says so.
        h.address(2, QStringLiteral("10.77.0.10"), add | moreComing);
        h.address(2, QStringLiteral("fd77::10"), add | moreComing);
        // Each change to the addresses emits its own list: the two adds take the count to 4 and
        // the withdrawal to 5.
        QTRY_COMPARE(h.lists.size(), 4);
        h.address(2, QStringLiteral("10.77.0.10"), moreComing);
        QTRY_COMPARE(h.lists.size(), 5);
        QCOMPARE(h.browser.services().value(0)->addrs(), QStringList{QStringLiteral("fd77::10")});
        QVERIFY(h.browser.servicesForAddress(QStringLiteral("10.77.0.10")).isEmpty());
        // A withdrawal that ends the batch still ends the lookup.
        h.address(2, QStringLiteral("fd77::10"), 0);
        // Flags of 0 release lookup 2, and the withdrawn fd77::10 leaves no address.
        QVERIFY(!h.live().contains(2));
        QVERIFY(h.browser.services().value(0)->addrs().isEmpty());
    }

    void lookupEndsWithItsFirstBatch()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        // An answer without moreComing ends the batch, and the browser releases the lookup at
        // once.
        h.address(2, QStringLiteral("10.77.0.10"), add);
        QVERIFY(!h.live().contains(2));
        // A later answer on the released ID 2 is ignored.
        h.address(2, QStringLiteral("fd77::10"), add);
        QCOMPARE(h.browser.services().value(0)->addrs(), QStringList{QStringLiteral("10.77.0.10")});
        // The next resolve answer starts a fresh lookup, which finds the other address.
        h.resolve(1, QStringLiteral("cam.local."), 80);
        // ID 3 is the lookup started by the second resolve answer.
        h.address(3, QStringLiteral("fd77::10"), add);
        QCOMPARE(h.browser.services().value(0)->addrs(),
                 (QStringList{QStringLiteral("10.77.0.10"), QStringLiteral("fd77::10")}));
    }

    void newResolveReleasesRunningLookup()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        h.resolve(1, QStringLiteral("cam.local."), 81);
        // The second resolve answer releases lookup 2 and starts lookup 3, so live holds resolve 1
        // and lookup 3.
        QCOMPARE(h.live(), (QSet<Backend::OperationID>{1, 3}));
        h.address(2, QStringLiteral("10.77.0.10"), add);
        // A late address on the released ID 2 is ignored.
        QVERIFY(h.browser.services().value(0)->addrs().isEmpty());
    }

    void lookupEndedByBackend()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        // When the backend reports that a lookup ended, the browser releases that ID and only the
        // resolve remains live.
        h.onQueue([](FakeBackend &b) { b.listener.addressLookupEnded(2); });
        QCOMPARE(h.live(), QSet<Backend::OperationID>{1});
    }

    void stopWithoutStartFinishes()
    {
        Harness h;
        QSignalSpy finished(&h.browser, &Browser::finished);
        // Stopping a browser that never started still finishes, with no services and no browsing.
        h.browser.stop();
        // Emitted from the browser's thread: it may land before a wait() would begin.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QVERIFY(h.browser.services().isEmpty());
        QVERIFY(h.browser.isFinished());
        QVERIFY(!h.browser.isBrowsing());
    }

    void stopForgetsServicesAndEndsStream()
    {
        Harness h;
        QVERIFY(h.start());
        h.add(QStringLiteral("Cam"));
        h.resolve(1, QStringLiteral("cam.local."), 80);
        QSignalSpy finished(&h.browser, &Browser::finished);
        // stop clears services at once as seen by the caller, releases every operation, ends the
        // browse and emits finished once.
        h.browser.stop();
        QVERIFY(h.browser.services().isEmpty());
        // Emitted from the browser's thread: it may land before a wait() would begin.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QVERIFY(h.live().isEmpty());
        QVERIFY(h.calls().contains(QStringLiteral("stop browse")));
        QVERIFY(!h.browser.isBrowsing());
        const qsizetype before = h.lists.size();
        // An answer after stop changes neither the list nor the emissions.
        h.add(QStringLiteral("Late"));
        QTest::qWait(50);
        QCOMPARE(h.lists.size(), before);
        QVERIFY(h.browser.services().isEmpty());
        // A second stop does not emit finished again.
        h.browser.stop();
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    void noResponderReportsCouldNotRun()
    {
        // A backend that cannot start marks the browser as could-not-run and emits failedToRun.
        Harness h(QStringLiteral("_http._tcp."), true);
        QSignalSpy failed(&h.browser, &Browser::failedToRun);
        h.browser.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 2000);
        QVERIFY(h.browser.couldNotRun());
        QVERIFY(!h.browser.isBrowsing());
        QVERIFY(h.browser.services().isEmpty());
        // A second start emits no further failure.
        h.browser.start();
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
    }

    void releasingBrowserEndsOperations()
    {
        {
            Harness h;
            QVERIFY(h.start());
            h.add(QStringLiteral("Cam"));
            h.resolve(1, QStringLiteral("cam.local."), 80);
            QCOMPARE(h.live().size(), 2);
            // Reset just before the Harness is destroyed, so a value left by an earlier test
            // cannot pass the check.
            FakeBackend::liveAtDestruction = -1;
        }
        // Zero means the browser released every live operation, here one resolve and one lookup,
        // before dropping its backend.
        QCOMPARE(FakeBackend::liveAtDestruction.load(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_PXDiscovery)
#include "tst_PXDiscovery.moc"
