/*
 * Tests the fixed vocabularies of the scan engine: device classifications with their raw text,
 * titles and ranks; evidence strengths; PXDeviceEvidence values with equality, hashing and JSON;
 * scanner item types; and the placeholder item. Raw values are the exact keys written to JSON and
 * the only text the parsers accept, with case and spacing significant; titles are display text and
 * are rejected on input. Most rows check both directions of a mapping, so a case renamed on one
 * side fails the test.
 */
#include "Pexora/engine/PXDeviceClassification.h"
#include "Pexora/engine/PXDeviceEvidence.h"
#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXScannerItemType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using Strength = PXDeviceEvidence::Strength;

// Verdict vocabulary, item types, the placeholder item and their JSON forms.
class tst_PXScanVocabulary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classificationTexts_data();
    void classificationTexts();
    void classificationFromRawText_data();
    void classificationFromRawText();
    void classificationRankOrder();
    void strengthTexts_data();
    void strengthTexts();

    void evidenceIdentity();
    void evidenceEncodesInKeyOrder();
    void evidenceRoundTrip_data();
    void evidenceRoundTrip();
    void evidenceDecodeFailures_data();
    void evidenceDecodeFailures();
    void enumerationJson();

    void itemTypeFromRawText_data();
    void itemTypeFromRawText();
    void itemTypeTitles();

    void placeholderFace();
    void placeholderIdentityIsTheSource();
};

void tst_PXScanVocabulary::classificationTexts_data()
{
    QTest::addColumn<PXDeviceClassification>("classification");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    // The rank doubles as the index into allCases, so allCases must be ordered by rank.
    QTest::addColumn<int>("rank");
    QTest::newRow("confirmed") << PXDeviceClassification::confirmedCamera << "confirmedCamera" << "Confirmed Camera" << 0;
    QTest::newRow("likely") << PXDeviceClassification::likelyCamera << "likelyCamera" << "Likely Camera" << 1;
    QTest::newRow("possible") << PXDeviceClassification::possibleCamera << "possibleCamera" << "Possible Camera" << 2;
    QTest::newRow("unknown") << PXDeviceClassification::unknown << "unknown" << "Unknown Device" << 3;
    QTest::newRow("other") << PXDeviceClassification::other << "other" << "Other Device" << 4;
}

void tst_PXScanVocabulary::classificationTexts()
{
    QFETCH(PXDeviceClassification, classification);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QFETCH(int, rank);
    QCOMPARE(PXDeviceClassifications::rawValue(classification), raw);
    QCOMPARE(PXDeviceClassifications::title(classification), title);
    QCOMPARE(PXDeviceClassifications::rank(classification), rank);
    QCOMPARE(PXDeviceClassifications::allCases[size_t(rank)], classification);
    // std::optional(classification) deduces the optional type, so the comparison matches
    // fromRawValue's return type.
    QCOMPARE(PXDeviceClassifications::fromRawValue(raw), std::optional(classification));
    // With the same seed a classification hashes like its raw text, so hashing goes through the
    // raw value.
    QCOMPARE(qHash(classification, 7), qHash(raw, 7));
}

void tst_PXScanVocabulary::classificationFromRawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("constructs");
    QTest::newRow("raw text") << "likelyCamera" << true;
    // Parsing is exact: titles, other capitalisation, surrounding spaces and empty text all fail.
    QTest::newRow("title") << "Likely Camera" << false;
    QTest::newRow("capitalised") << "LikelyCamera" << false;
    QTest::newRow("upper case") << "UNKNOWN" << false;
    QTest::newRow("padded") << " other" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_PXScanVocabulary::classificationFromRawText()
{
    QFETCH(QString, text);
    QFETCH(bool, constructs);
    QCOMPARE(PXDeviceClassifications::fromRawValue(text).has_value(), constructs);
}

void tst_PXScanVocabulary::classificationRankOrder()
{
    // Checked on its own because unknown (3) sorting before other (4) is not implied by the names;
    // the loop then requires ranks to rise strictly along allCases.
    QVERIFY(PXDeviceClassifications::rank(PXDeviceClassification::unknown)
            < PXDeviceClassifications::rank(PXDeviceClassification::other));
    for (size_t i = 1; i < PXDeviceClassifications::allCases.size(); ++i)
        QVERIFY(PXDeviceClassifications::rank(PXDeviceClassifications::allCases[i - 1])
                < PXDeviceClassifications::rank(PXDeviceClassifications::allCases[i]));
}

void tst_PXScanVocabulary::strengthTexts_data()
{
    QTest::addColumn<Strength>("strength");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::newRow("strong") << Strength::strong << "strong" << "Strong";
    QTest::newRow("moderate") << Strength::moderate << "moderate" << "Moderate";
    QTest::newRow("weak") << Strength::weak << "weak" << "Weak";
    // Informational is the one strength whose title (Info) is not just the capitalised raw text.
    QTest::newRow("informational") << Strength::informational << "informational" << "Info";
}

void tst_PXScanVocabulary::strengthTexts()
{
    QFETCH(Strength, strength);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QCOMPARE(PXDeviceEvidence::rawValue(strength), raw);
    QCOMPARE(PXDeviceEvidence::title(strength), title);
    QCOMPARE(PXDeviceEvidence::strengthFromRawValue(raw), std::optional(strength));
    // No title here equals its raw text, so every title must fail to parse, including Strong and
    // Info.
    QVERIFY(!PXDeviceEvidence::strengthFromRawValue(title).has_value() || title == raw);
}

void tst_PXScanVocabulary::evidenceIdentity()
{
    const PXDeviceEvidence moderate{"Web title", "IP Camera Login", Strength::moderate};
    const PXDeviceEvidence info{"Web title", "IP Camera Login", Strength::informational};
    // Equality includes strength: the same source and detail with different strengths are two
    // values.
    QVERIFY(moderate != info);
    // The repeated moderate value collapses, leaving 2.
    const QSet<PXDeviceEvidence> unique{moderate, info, PXDeviceEvidence{"Web title", "IP Camera Login", Strength::moderate}};
    QCOMPARE(unique.size(), 2);
    QCOMPARE(qHash(moderate, 3), qHash(PXDeviceEvidence{"Web title", "IP Camera Login", Strength::moderate}, 3));
}

void tst_PXScanVocabulary::evidenceEncodesInKeyOrder()
{
    const PXDeviceEvidence e{"Web title", "Login", Strength::informational};
    // The byte-exact comparison fixes the key order as source, detail, strength, which is not
    // alphabetical.
    QCOMPARE(e.toJson(), QByteArray(R"({"source":"Web title","detail":"Login","strength":"informational"})"));
}

void tst_PXScanVocabulary::evidenceRoundTrip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Strength>("strength");
    QTest::newRow("informational") << "Web title" << "Login" << Strength::informational;
    // Quotes and backslashes must be escaped for the output to parse back.
    QTest::newRow("quotes and backslash") << "Web \"title\"" << R"(C:\cam)" << Strength::strong;
    // The newline, tab and the 0x01 control character must all come out as JSON escapes.
    QTest::newRow("control characters") << "RTSP" << QString("line\nnext\tx\x01") << Strength::weak;
    // Includes a character outside the Basic Multilingual Plane, stored as a surrogate pair in
    // QString.
    QTest::newRow("non-ASCII") << QStringLiteral("Kamera \u00B7 Flur") << QStringLiteral("\U0001F4F7 \u00E9") << Strength::moderate;
    QTest::newRow("empty") << "" << "" << Strength::moderate;
}

void tst_PXScanVocabulary::evidenceRoundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, detail);
    QFETCH(Strength, strength);
    const PXDeviceEvidence e{source, detail, strength};

    QJsonParseError error;
    // Parsing with Qt checks the encoder's escaping independently of the decoder under test.
    const QJsonDocument doc = QJsonDocument::fromJson(e.toJson(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object(), e.toJsonObject());
    QCOMPARE(doc.object().value("strength").toString(), PXDeviceEvidence::rawValue(strength));

    QString reason;
    // Decoding takes a QJsonValue and fills the reason text on failure.
    const auto decoded = PXDeviceEvidence::fromJson(doc.object(), &reason);
    QVERIFY2(decoded.has_value(), qPrintable(reason));
    QCOMPARE(*decoded, e);
}

void tst_PXScanVocabulary::evidenceDecodeFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("missing source") << QByteArray(R"({"detail":"d","strength":"strong"})");
    QTest::newRow("missing detail") << QByteArray(R"({"source":"s","strength":"strong"})");
    QTest::newRow("missing strength") << QByteArray(R"({"source":"s","detail":"d"})");
    QTest::newRow("number detail") << QByteArray(R"({"source":"s","detail":4,"strength":"strong"})");
    QTest::newRow("null source") << QByteArray(R"({"source":null,"detail":"d","strength":"strong"})");
    // Strength must be the exact raw text: the title, a capitalised form or a number all fail.
    QTest::newRow("strength title") << QByteArray(R"({"source":"s","detail":"d","strength":"Info"})");
    QTest::newRow("strength capitalised") << QByteArray(R"({"source":"s","detail":"d","strength":"Strong"})");
    QTest::newRow("strength number") << QByteArray(R"({"source":"s","detail":"d","strength":0})");
    // A top-level array is rejected even though its only element would decode.
    QTest::newRow("array") << QByteArray(R"([{"source":"s","detail":"d","strength":"strong"}])");
}

void tst_PXScanVocabulary::evidenceDecodeFailures()
{
    QFETCH(QByteArray, json);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Non-object documents are passed on as their array so the decoder sees a non-object value.
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    QString reason;
    QVERIFY(!PXDeviceEvidence::fromJson(value, &reason).has_value());
    // Every failure must explain itself through reason.
    QVERIFY(!reason.isEmpty());
}

void tst_PXScanVocabulary::enumerationJson()
{
    for (PXDeviceClassification c : PXDeviceClassifications::allCases) {
        const QJsonValue v = PXDeviceClassifications::toJson(c);
        QVERIFY(v.isString());
        QCOMPARE(PXDeviceClassifications::fromJson(v), std::optional(c));
    }
    QString reason;
    // The reason pointer is optional: the next call omits it and still just gets an empty result.
    QVERIFY(!PXDeviceClassifications::fromJson(QJsonValue("Confirmed Camera"), &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!PXDeviceClassifications::fromJson(QJsonValue(0)));
    QVERIFY(!PXDeviceEvidence::strengthFromJson(QJsonValue("Info")));
    QCOMPARE(PXDeviceEvidence::strengthFromJson(QJsonValue("informational")), std::optional(Strength::informational));
}

void tst_PXScanVocabulary::itemTypeFromRawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("constructs");
    QTest::newRow("web") << "web" << true;
    QTest::newRow("capitalised") << "Web" << false;
    QTest::newRow("upper case") << "WEB" << false;
    // Scheme names are not item types; only the exact raw text web parses.
    QTest::newRow("scheme http") << "http" << false;
    QTest::newRow("scheme https") << "https" << false;
    QTest::newRow("title") << "Web Services" << false;
}

void tst_PXScanVocabulary::itemTypeFromRawText()
{
    QFETCH(QString, text);
    QFETCH(bool, constructs);
    const auto type = PXScannerItemTypes::fromRawValue(text);
    QCOMPARE(type.has_value(), constructs);
    if (type)
        QCOMPARE(PXScannerItemTypes::rawValue(*type), text);
}

void tst_PXScanVocabulary::itemTypeTitles()
{
    // The title describes the group the type is shown under, so arp reads as unknown devices.
    QCOMPARE(PXScannerItemTypes::title(PXScannerItemType::arp), QString("Unknown Devices"));
    QCOMPARE(PXScannerItemTypes::title(PXScannerItemType::rtsp), QString("Possible RTSP Cameras"));
    QCOMPARE(PXScannerItemTypes::title(PXScannerItemType::onvif), QString("Confirmed ONVIF Cameras"));
    // allCases begins with attached and ends with other.
    QCOMPARE(PXScannerItemTypes::allCases.front(), PXScannerItemType::attached);
    QCOMPARE(PXScannerItemTypes::allCases.back(), PXScannerItemType::other);
}

void tst_PXScanVocabulary::placeholderFace()
{
    // The placeholder's id is the title of its item type, not the name it is given.
    const PXScannerInProgressItem item("Scanning...", PXScannerItemType::arp);
    QCOMPARE(item.id(), QString("Unknown Devices"));
    QCOMPARE(item.name(), QString("Scanning..."));
    QCOMPARE(item.desc(), QString("Please wait."));
    QVERIFY(!item.isResolved());
    // addr() converts to false, and there are no addresses to show.
    QVERIFY(!item.addr());
    QVERIFY(item.addrs().isEmpty());
    QCOMPARE(item.classification(), PXDeviceClassification::unknown);
    QCOMPARE(item.confidence(), 0);

    // Fixed key order id, name, desc, type, classification, confidence, evidence; type is the raw
    // value arp and evidence is an empty array.
    QCOMPARE(item.toJson(),
             QByteArray(R"({"id":"Unknown Devices","name":"Scanning...","desc":"Please wait.","type":"arp",)"
                        R"("classification":"unknown","confidence":0,"evidence":[]})"));
    const QJsonObject parsed = QJsonDocument::fromJson(item.toJson()).object();
    // The hand-written bytes must parse to the same object as toJsonObject.
    QCOMPARE(parsed, item.toJsonObject());
}

void tst_PXScanVocabulary::placeholderIdentityIsTheSource()
{
    const PXScannerInProgressItem a("Scanning...", PXScannerItemType::device);
    // Differs from a in name, classification and confidence, which default to unknown and 0 when
    // omitted.
    const PXScannerInProgressItem b(QStringLiteral("Scanning\u2026"), PXScannerItemType::device,
                                    PXDeviceClassification::other, 10);
    const PXScannerInProgressItem c("Scanning...", PXScannerItemType::other);
    // Equality and hashing follow the item type alone: a equals b, but not c, whose type differs.
    QVERIFY(a == b);
    QCOMPARE(qHash(a, 1), qHash(b, 1));
    QVERIFY(!(a == c));
}

QTEST_GUILESS_MAIN(tst_PXScanVocabulary)
#include "tst_PXScanVocabulary.moc"
