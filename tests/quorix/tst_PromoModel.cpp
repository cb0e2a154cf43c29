/*
 * Tests PromoModel, which restores a promoted-app list from one QSettings key, refreshes it from
 * the service through a QuorixClient, writes what it loads back to that key, and reports taps. A
 * local QuorixFakeService answers with queued canned responses and records each request, so tests
 * can check methods, paths, bodies and the If-None-Match header sent after an ETag. init gives
 * each test function a fresh fake state, a new settings file and a capture of quorix.promo log
 * records, and cleanup tears these down again. The tests cover which cached values are accepted,
 * the 200/304 cycle, shared overlapping refreshes, failures that keep the cached list, quiet equal
 * lists, hiding the client's own project, tap reports, and a model destroyed mid-refresh.
 */
#include "QuorixFakeService.h"

#include "QuorixCore/QuorixLogger.h"
#include "QuorixPromo/PromoModel.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixTransport/QuorixClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Upper bound in milliseconds for every wait, so a stuck request fails the test instead of hanging
// it.
constexpr int kWait = 30000;
const QString kKey = QStringLiteral("Quorix.otherApps");
// Path of the app list; tap reports go to "<path>/<id>/clicks".
const QByteArray kAppsPath = "/pexora/v1/apps";

// kAppA has the client's own project and a store link, while kAppB has another project and a
// website link, so visibleApps can tell them apart.
const QByteArray kAppA = R"({"id":"app-a","project":"pexora","name":"Pexora","shortDescription":"Finds cameras",)"
                         R"("platforms":["macos"],"appStoreURL":"https://apps.apple.com/app/id1"})";
const QByteArray kAppB = R"({"id":"app-b","project":"other","name":"Other","shortDescription":"Else",)"
                         R"("platforms":["ios","tvos"],"websiteURL":"https://other.example/"})";

// Wraps app objects as {"apps":[...]}, the shape of the list answer.
QByteArray listOf(const QByteArrayList &apps) { return "{\"apps\":[" + apps.join(',') + "]}"; }

// The ETag header is sent only when a tag is given; 304 and error answers are written with no body
// or with "{}".
QuorixFakeService::Answer answer(int status, const QByteArray &body = {}, const QByteArray &etag = {})
{
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (!etag.isEmpty())
        headers.emplace_back("ETag", etag);
    return QuorixFakeService::json(status, body, std::move(headers));
}

// Dereferences each decode result, so every fixture passed in must decode.
QList<PromotedApp> appsOf(const QByteArrayList &apps)
{
    QList<PromotedApp> list;
    for (const QByteArray &json : apps)
        list.append(*PromotedApp::decode(json));
    return list;
}

// A cache value as written by hand: `loadedAt` in seconds since 2001.
QByteArray cacheText(const QByteArray &apps, const char *extra = ",\"etag\":\"\\\"c1\\\"\",\"loadedAt\":8e8")
{
    // With the default extra, cacheText("[]") gives {"apps":[],"etag":"\"c1\"","loadedAt":8e8};
    // rows pass another extra to drop or spoil a field.
    return "{\"apps\":" + apps + extra + "}";
}

} // namespace

class tst_PromoModel : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole class and shared by every test.
    QuorixFakeService fake_;
    // One transport, set up to trust the fake's certificates, serves every client.
    std::shared_ptr<NetworkTransport> transport_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
    // Log records of the quorix.promo category, collected by the sink set in init.
    QList<QuorixLogger::Record> lines_;
    // Each client reads this through a pointer at every check, so changing it also affects models
    // already built.
    bool online_ = true;

    // The configuration names the same project that the kAppA fixture uses. The lambda holds a
    // pointer to online_ rather than a copy, so it reads the current value at each call.
    QuorixClient client() const
    {
        ClientIdentity identity;
        identity.bundleID = QStringLiteral("com.vornel.pexora");
        identity.version = QStringLiteral("1.2");
        identity.channel = DistributionChannel::direct();
        const bool *online = &online_;
        return QuorixClient(QuorixConfiguration{QStringLiteral("pexora"), fake_.baseUrl(), QStringLiteral("pexora")},
                            identity, transport_, [online] { return *online; });
    }

    // hidesThisProject decides whether visibleApps leaves out apps of the client's own project.
    std::unique_ptr<PromoModel> model(bool hidesThisProject = false)
    {
        return std::make_unique<PromoModel>(client(), settings_.get(), kKey, hidesThisProject);
    }

    // refresh() must mark the model as refreshing at once, end with exactly one refreshEnded, and
    // leave it neither refreshing nor loading.
    static void refreshAndWait(PromoModel &model)
    {
        QSignalSpy ended(&model, &PromoModel::refreshEnded);
        model.refresh();
        QVERIFY(model.isRefreshing());
        QVERIFY(ended.wait(kWait));
        QCOMPARE(ended.size(), 1);
        QVERIFY(!model.isRefreshing());
        QVERIFY(!model.isLoading());
    }

    // Each record becomes "<level> <text>", for example "info Our Apps loaded: 2".
    QStringList texts() const
    {
        QStringList out;
        for (const QuorixLogger::Record &record : lines_)
            out << QuorixLogger::rawValue(record.level) + QLatin1Char(' ') + record.text;
        return out;
    }

    // Empty when nothing is stored under the key.
    QByteArray stored() const { return settings_->value(kKey).toByteArray(); }

private Q_SLOTS:
    // The transport gets the fake's CA certificates so that its TLS connections are accepted.
    void initTestCase()
    {
        QVERIFY2(fake_.start(), qPrintable(fake_.errorString()));
        transport_ = std::make_shared<NetworkTransport>(NetworkTransport::Settings{fake_.caCertificates()});
    }

    void init()
    {
        // Clears the previous test's answers and requests, so request counts start at zero.
        fake_.reset();
        online_ = true;
        lines_.clear();
        // Every test function gets settings of its own in a fresh folder.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // An INI file in the fresh folder keeps each test apart from every other test's settings.
        settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QuorixLogger::setSink([this](const QuorixLogger::Record &record) {
            // Only promo records are kept, so records of other categories never reach texts().
            if (record.category == QLatin1String("quorix.promo"))
                lines_.append(record);
        });
    }

    void cleanup()
    {
        // The sink captures this, so it is cleared first; settings go before the folder so they
        // are written while the folder still exists.
        QuorixLogger::clearSink();
        settings_.reset();
        dir_.reset();
    }

    void restore_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<QString>>("etag");
        // Both fixture apps as a JSON array, valid in every row that uses it.
        const QByteArray two = "[" + kAppA + "," + kAppB + "]";
        const std::optional<QString> none;
        // Any invalid part drops the whole cache, leaving no apps, no tag and no time; only the
        // etag may be missing.
        QTest::newRow("whole cache") << QVariant(cacheText(two)) << 2 << std::optional<QString>("\"c1\"");
        QTest::newRow("without etag") << QVariant(cacheText(two, ",\"loadedAt\":8e8")) << 2 << none;
        QTest::newRow("nothing stored") << QVariant() << 0 << none;
        QTest::newRow("not JSON") << QVariant(QByteArray("apps!")) << 0 << none;
        // loadedAt is required, while etag is optional.
        QTest::newRow("without loadedAt") << QVariant(cacheText(two, ",\"etag\":\"x\"")) << 0 << none;
        QTest::newRow("without apps") << QVariant(QByteArray(R"({"etag":"x","loadedAt":1})")) << 0 << none;
        QTest::newRow("loadedAt not a number") << QVariant(cacheText(two, ",\"loadedAt\":\"today\"")) << 0 << none;
        // 1e300 seconds cannot become a date, so the cache is refused.
        QTest::newRow("loadedAt out of range") << QVariant(cacheText(two, ",\"loadedAt\":1e300")) << 0 << none;
        // The second app lacks "name", and one undecodable app drops the whole list.
        QTest::newRow("one malformed app drops all")
            << QVariant(cacheText("[" + kAppA + R"(,{"id":"b","project":"p","shortDescription":"S","platforms":[]}])"))
            << 0 << none;
        QTest::newRow("one bad link drops all")
            << QVariant(cacheText("[" + kAppA + R"(,{"id":"b","project":"p","name":"N","shortDescription":"S","platforms":[],"websiteURL":"not a link"}])"))
            << 0 << none;
        // A tag holding a line break, which could not be sent back as one header value, makes the
        // cache unreadable.
        QTest::newRow("tag no header can carry") << QVariant(cacheText(two, ",\"etag\":\"a\\r\\nX-Evil: 1\",\"loadedAt\":8e8"))
                                                 << 0 << none;
        // The value must be stored as bytes; the same JSON stored as a string is refused.
        QTest::newRow("text, not data") << QVariant(QString::fromUtf8(cacheText(two))) << 0 << none;
        // Builds an otherwise valid cache with a "pad" field. chop(1) removes cacheText's closing
        // brace so the pad string can continue, and maxCacheBytes 'x' characters push the whole
        // past the limit.
        QByteArray huge = cacheText("[" + kAppA + "]", ",\"loadedAt\":8e8,\"pad\":\"");
        huge.chop(1);
        huge += QByteArray(PromoModel::maxCacheBytes, 'x') + "\"}";
        QTest::newRow("larger than any answer") << QVariant(huge) << 0 << none;
    }

    void restore()
    {
        QFETCH(QVariant, value);
        QFETCH(int, count);
        QFETCH(std::optional<QString>, etag);
        // An invalid QVariant stands for a key never written, so nothing is set.
        if (value.isValid())
            settings_->setValue(kKey, value);
        const auto m = model();
        QCOMPARE(m->apps().size(), count);
        QCOMPARE(m->etag(), etag);
        // loadedAt is present exactly when a list was restored.
        QCOMPARE(m->loadedAt().has_value(), count > 0);
        if (count > 0) {
            QCOMPARE(m->apps(), appsOf({kAppA, kAppB}));
            // 8e8 seconds after the start of 2001, in UTC.
            QCOMPARE(*m->loadedAt(), QDateTime(QDate(2026, 5, 9), QTime(6, 13, 20), QTimeZone::utc()));
        }
        QVERIFY(!m->isLoading());
        QVERIFY(!m->loadFailed());
        // An unreadable cache is neither logged nor touched.
        QCOMPARE(settings_->value(kKey), value);
        QVERIFY(lines_.isEmpty());
        // Building the model sends no request.
        QCOMPARE(fake_.requests().size(), 0);
    }

    // A new list with its tag, then 304, then a list without a tag.
    void refreshCycle()
    {
        const auto m = model();
        // Each request takes the next answer; the last one answers every further request.
        fake_.answer("GET", kAppsPath, answer(200, listOf({kAppA, kAppB}), "\"v1\""));
        fake_.answer("GET", kAppsPath, answer(304));
        fake_.answer("GET", kAppsPath, answer(200, listOf({kAppB})));
        QSignalSpy appsChanged(m.get(), &PromoModel::appsChanged);
        QSignalSpy loading(m.get(), &PromoModel::isLoadingChanged);
        // Taken before the refresh; the check below allows 1 ms of slack around it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        refreshAndWait(*m);
        QCOMPARE(fake_.requests().size(), 1);
        // The first request carries no tag, since none is held yet.
        QCOMPARE(fake_.requests()[0].header("if-none-match"), std::nullopt);
        QCOMPARE(m->apps(), appsOf({kAppA, kAppB}));
        QCOMPARE(m->etag(), std::optional<QString>("\"v1\""));
        QVERIFY(m->loadedAt() && *m->loadedAt() >= before.addMSecs(-1));
        QVERIFY(!m->loadFailed());
        QCOMPARE(appsChanged.size(), 1);
        // Loading turns on and then off, giving two signals for one refresh.
        QCOMPARE(loading.size(), 2);
        const std::optional<PromoModel::Cache> cache = PromoModel::Cache::decode(stored());
        QVERIFY(cache);
        QCOMPARE(cache->apps, m->apps());
        QCOMPARE(cache->etag, m->etag());
        // The stored time may differ from the one in memory by less than a second.
        QVERIFY(qAbs(cache->loadedAt.msecsTo(*m->loadedAt())) < 1000);
        QCOMPARE(texts(), QStringList{"info Our Apps loaded: 2"});

        // 304: the list and tag stand, the time moves on, the cache is not rewritten.
        const QByteArray marker = PromoModel::Cache{QStringLiteral("\"v1\""), appsOf({kAppA}), before}.encode();
        settings_->setValue(kKey, marker);
        const QDateTime firstLoad = *m->loadedAt();
        // Lets the clock move so the new loadedAt is strictly later.
        QTest::qWait(5);
        refreshAndWait(*m);
        QCOMPARE(fake_.requests().size(), 2);
        QCOMPARE(fake_.requests()[1].header("if-none-match"), std::optional<QByteArray>("\"v1\""));
        QCOMPARE(m->apps(), appsOf({kAppA, kAppB}));
        QCOMPARE(m->etag(), std::optional<QString>("\"v1\""));
        QVERIFY(*m->loadedAt() > firstLoad);
        QCOMPARE(stored(), marker);
        QCOMPARE(appsChanged.size(), 1);
        QCOMPARE(texts().last(), "debug Our Apps unchanged");

        // A list without a tag drops the held one, in memory and in the cache.
        refreshAndWait(*m);
        QCOMPARE(m->apps(), appsOf({kAppB}));
        QCOMPARE(m->etag(), std::nullopt);
        // The etag key is left out of the stored JSON, not written as empty.
        QVERIFY(!QJsonDocument::fromJson(stored()).object().contains(QStringLiteral("etag")));
        QCOMPARE(PromoModel::Cache::decode(stored())->apps, appsOf({kAppB}));
        // The last queued answer also serves this fourth request, which is sent with no tag.
        refreshAndWait(*m);
        QCOMPARE(fake_.requests().size(), 4);
        QCOMPARE(fake_.requests()[3].header("if-none-match"), std::nullopt);

        // A later model starts from what the cache holds.
        const auto next = model();
        QCOMPARE(next->apps(), appsOf({kAppB}));
        QCOMPARE(next->etag(), std::nullopt);
        QVERIFY(next->loadedAt());
    }

    // Callers during a refresh share it: one request, one end, and the next call goes out anew.
    void overlappingRefreshes()
    {
        const auto m = model();
        // dripMs sends the body slowly, keeping the request open long enough for a refresh() call
        // to land mid-answer.
        QuorixFakeService::Answer slow = answer(200, listOf({kAppA}), "\"v2\"");
        slow.dripMs = 4;
        fake_.answer("GET", kAppsPath, slow);
        fake_.answer("GET", kAppsPath, answer(304));
        QSignalSpy ended(m.get(), &PromoModel::refreshEnded);
        QSignalSpy received(&fake_, &QuorixFakeService::requestReceived);
        // Two calls before any request exists both end in the same refresh.
        m->refresh();
        m->refresh();
        QVERIFY(m->isLoading());
        // Waits until the fake has the request, so the next call lands while the answer is
        // arriving.
        QVERIFY(received.wait(kWait));
        m->refresh(); // while the answer is arriving
        QVERIFY(ended.wait(kWait));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(fake_.requests().size(), 1);
        QCOMPARE(m->apps(), appsOf({kAppA}));

        // A call after the end starts a new request carrying the tag from the slow answer, and it
        // gets the queued 304.
        refreshAndWait(*m);
        QCOMPARE(fake_.requests().size(), 2);
        QCOMPARE(fake_.requests()[1].header("if-none-match"), std::optional<QByteArray>("\"v2\""));
        // The spy counts both refreshes, one end each.
        QCOMPARE(ended.size(), 2);
    }

    void failureKeepsTheList_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("status 500") << "500";
        QTest::newRow("status 404") << "404";
        QTest::newRow("undecodable list") << "invalid";
        QTest::newRow("offline") << "offline";
        QTest::newRow("connection broken") << "broken";
    }

    void failureKeepsTheList()
    {
        QFETCH(QString, failure);
        // The cache holds both apps with tag "c1".
        const QByteArray cached = cacheText("[" + kAppA + "," + kAppB + "]");
        settings_->setValue(kKey, cached);
        const auto m = model();
        const std::optional<QDateTime> loadedAt = m->loadedAt();
        QuorixFakeService::Answer bad = answer(500, "{}");
        // The modes are status 500 or 404, a 200 whose only app has nothing but an id and so
        // cannot be decoded, and a 200 whose connection breaks. In the last branch, the comma
        // operator sets breakOff after the assignment.
        if (failure == QLatin1String("404"))
            bad = answer(404, "{}");
        else if (failure == QLatin1String("invalid"))
            bad = answer(200, R"({"apps":[{"id":"x"}]})", "\"v9\"");
        else if (failure == QLatin1String("broken"))
            bad = answer(200, listOf({kAppA}), "\"v9\""), bad.breakOff = true;
        // When offline, the client's online check fails before any request, so the bad answer is
        // not queued and the 304 below serves the recovery refresh.
        online_ = failure != QLatin1String("offline");
        if (online_)
            fake_.answer("GET", kAppsPath, bad);
        fake_.answer("GET", kAppsPath, answer(304));

        QSignalSpy failed(m.get(), &PromoModel::loadFailedChanged);
        refreshAndWait(*m);
        QVERIFY(m->loadFailed());
        // loadFailedChanged fires once, on the switch to failed.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m->apps(), appsOf({kAppA, kAppB}));
        QCOMPARE(m->etag(), std::optional<QString>("\"c1\""));
        QCOMPARE(m->loadedAt(), loadedAt);
        // Nothing is written to the cache on failure.
        QCOMPARE(stored(), cached);
        QCOMPARE(texts(), QStringList{"debug Our Apps unavailable; the cached list stands"});
        QCOMPARE(fake_.requests().size(), online_ ? 1 : 0);
        // Any request sent carries the cached tag.
        if (online_)
            QCOMPARE(fake_.requests()[0].header("if-none-match"), std::optional<QByteArray>("\"c1\""));

        // The next answer of the service clears the failure.
        online_ = true;
        refreshAndWait(*m);
        QVERIFY(!m->loadFailed());
        // The 304 moves loadedAt forward without rewriting the cache.
        QVERIFY(m->loadedAt() > loadedAt);
        QCOMPARE(stored(), cached);
    }

    // An equal list still renews the tag, the time and the cache, without announcing the apps.
    void equalListIsQuiet()
    {
        // The cache holds kAppA with tag "c1", and the answer below brings the same list with tag
        // "v3".
        settings_->setValue(kKey, cacheText("[" + kAppA + "]"));
        const auto m = model();
        fake_.answer("GET", kAppsPath, answer(200, listOf({kAppA}), "\"v3\""));
        QSignalSpy appsChanged(m.get(), &PromoModel::appsChanged);
        QSignalSpy etagChanged(m.get(), &PromoModel::etagChanged);
        QSignalSpy loadedAtChanged(m.get(), &PromoModel::loadedAtChanged);
        refreshAndWait(*m);
        // The list is equal, so appsChanged stays silent while the tag and the time each signal
        // once.
        QCOMPARE(appsChanged.size(), 0);
        QCOMPARE(etagChanged.size(), 1);
        QCOMPARE(loadedAtChanged.size(), 1);
        QCOMPARE(PromoModel::Cache::decode(stored())->etag, std::optional<QString>("\"v3\""));
    }

    void visibleApps_data()
    {
        QTest::addColumn<bool>("hides");
        QTest::addColumn<QByteArray>("ownProject");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("shows all") << false << QByteArray("pexora") << QStringList{"app-a", "app-b"};
        // Only kAppA, whose project matches the client's, is hidden.
        QTest::newRow("hides own project") << true << QByteArray("pexora") << QStringList{"app-b"};
        // A project must match in exact letter case to be hidden.
        QTest::newRow("other letter case stays") << true << QByteArray("Pexora") << QStringList{"app-a", "app-b"};
    }

    void visibleApps()
    {
        QFETCH(bool, hides);
        QFETCH(QByteArray, ownProject);
        QFETCH(QStringList, ids);
        QByteArray first = kAppA;
        // Swaps kAppA's project for the row's value before the app is cached.
        first.replace(QByteArray("\"project\":\"pexora\""), QByteArray("\"project\":\"" + ownProject + "\""));
        settings_->setValue(kKey, cacheText("[" + first + "," + kAppB + "]"));
        const auto m = model(hides);
        QStringList shown;
        for (const PromotedApp &app : m->visibleApps())
            shown << app.id;
        QCOMPARE(shown, ids);
        // apps() keeps every app; only visibleApps filters.
        QCOMPARE(m->apps().size(), 2);
    }

    void tapReport_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("modelGoneFirst");
        QTest::addColumn<QStringList>("log");
        // A 204 answer is recorded without any log line.
        QTest::newRow("recorded") << 204 << true << false << QStringList{};
        // A failed report is logged at debug level with its error: the status when the service
        // refuses, the transport error when offline.
        QTest::newRow("refused") << 500 << true << false
                                 << QStringList{"debug Our Apps tap not recorded: QuorixError.status(500)"};
        QTest::newRow("offline") << 204 << false << false
                                 << QStringList{"debug Our Apps tap not recorded: QuorixError.transport"};
        // The report belongs to nobody's lifetime but the application's.
        QTest::newRow("model gone first") << 204 << true << true << QStringList{};
    }

    void tapReport()
    {
        QFETCH(int, status);
        QFETCH(bool, online);
        QFETCH(bool, modelGoneFirst);
        QFETCH(QStringList, log);
        online_ = online;
        settings_->setValue(kKey, cacheText("[" + kAppA + "," + kAppB + "]"));
        auto m = model();
        // The tap for kAppB goes to the clicks path under its id.
        fake_.answer("POST", kAppsPath + "/app-b/clicks", answer(status));
        // Every change signal of the model, watched for as long as the report takes.
        std::vector<std::unique_ptr<QSignalSpy>> changes;
        for (auto signal : {&PromoModel::appsChanged, &PromoModel::isLoadingChanged, &PromoModel::loadedAtChanged,
                            &PromoModel::loadFailedChanged, &PromoModel::etagChanged,
                            &PromoModel::isRefreshingChanged, &PromoModel::refreshEnded})
            changes.push_back(std::make_unique<QSignalSpy>(m.get(), signal));
        // A snapshot of the list, time and cache, used to check that the report leaves them as
        // they were.
        const QList<PromotedApp> apps = m->apps();
        const std::optional<QDateTime> loadedAt = m->loadedAt();
        const QByteArray cache = stored();
        // A tap on kAppB toward TestFlight, whose body must be exactly
        // {"destination":"testflight"}.
        m->recordTap(m->apps()[1], OurAppDestination::testFlight);
        // The report still goes out and completes after the model is destroyed.
        if (modelGoneFirst)
            m.reset();
        if (online) {
            QTRY_COMPARE_WITH_TIMEOUT(fake_.requests().size(), 1, kWait);
            const QuorixFakeService::Request &request = fake_.requests()[0];
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path(), kAppsPath + "/app-b/clicks");
            const QJsonObject tap{{QStringLiteral("destination"), QStringLiteral("testflight")}};
            QCOMPARE(QJsonDocument::fromJson(request.body).object(), tap);
        }
        // Log lines arrive asynchronously, so the check retries until they match.
        if (!log.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(texts(), log, kWait);
        // Nothing more comes, and nothing of the model changed.
        QTest::qWait(200);
        QCOMPARE(texts(), log);
        QCOMPARE(fake_.requests().size(), online ? 1 : 0);
        QCOMPARE(stored(), cache);
        // With the model destroyed, no state is left to check.
        if (modelGoneFirst)
            return;
        // None of the seven watched signals may have fired.
        for (const auto &spy : changes)
            QCOMPARE(spy->size(), 0);
        QCOMPARE(m->apps(), apps);
        QCOMPARE(m->loadedAt(), loadedAt);
        QVERIFY(!m->loadFailed());
        QVERIFY(!m->isRefreshing());
    }

    // A model that goes away mid-refresh cancels its request: the answer that comes afterwards
    // finds nobody to take it, and nothing is written or logged.
    void modelGoneMidRefresh()
    {
        QuorixFakeService::Answer late = answer(200, listOf({kAppA}), "\"late\"");
        // hold keeps the answer back until releaseHeld, so the model is gone before the answer can
        // arrive.
        late.hold = true;
        fake_.answer("GET", kAppsPath, late);
        auto m = model();
        QSignalSpy received(&fake_, &QuorixFakeService::requestReceived);
        m->refresh();
        QVERIFY(received.wait(kWait));
        // Destroys the model while its request is still waiting.
        m.reset();
        fake_.releaseHeld();
        // The request was given up: its connection closes.
        QTRY_COMPARE_WITH_TIMEOUT(fake_.openConnectionCount(), 0, kWait);
        // Gives a late write or log line time to appear.
        QTest::qWait(100);
        // The key was never written, since the settings began empty in init.
        QVERIFY(!settings_->contains(kKey));
        QVERIFY(lines_.isEmpty());
    }
};

// Runs with a QCoreApplication, whose event loop the network work needs, and no GUI.
QTEST_GUILESS_MAIN(tst_PromoModel)
#include "tst_PromoModel.moc"
