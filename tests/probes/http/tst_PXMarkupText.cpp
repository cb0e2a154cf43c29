// The bounded markup readers that SSDP descriptions and web titles go through.

#include "Pexora/probes/PXMarkupText.h"

#include <QTest>

#include <ctime>
#include <limits>

class tst_PXMarkupText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A null expected string means no element text is found, which is distinct from an empty
    // string.
    void elementText_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: absent

        QTest::newRow("plain") << "<root><friendlyName>Cam</friendlyName></root>" << "friendlyName" << "Cam";
        QTest::newRow("prefix and attributes")
            << "<u:friendlyName xml:lang=\"en\">Lab Cam</u:friendlyName>" << "friendlyName" << "Lab Cam";
        // Names are matched without regard to case, in both the opening and the closing tag.
        QTest::newRow("other case") << "<FRIENDLYNAME>Cam</friendlyname>" << "friendlyName" << "Cam";
        QTest::newRow("trimmed") << "<modelName>\n  M-1 \t\r\n</modelName>" << "modelName" << "M-1";
        QTest::newRow("blank") << "<modelName>  \n </modelName>" << "modelName" << QString();
        // The first opening tag in the document wins, even when an element of the same name is
        // nested inside it.
        QTest::newRow("first in document order")
            << "<device><modelName>A</modelName><device><modelName>B</modelName></device></device>"
            << "modelName" << "A";
        // A name that only begins with the wanted name is another element and is skipped.
        QTest::newRow("longer name is another element") << "<modelNameX>no</modelNameX><modelName>yes</modelName>"
                                                        << "modelName" << "yes";
        QTest::newRow("no closing tag") << "<modelName>open" << "modelName" << QString();
        QTest::newRow("opening tag never ends") << "<modelName attr=\"x\"" << "modelName" << QString();
        QTest::newRow("missing") << "<root/>" << "modelName" << QString();
        // Markup between the tags is returned as written, not stripped.
        QTest::newRow("markup inside stays") << "<modelName><b>M</b></modelName>" << "modelName" << "<b>M</b>";
        QTest::newRow("character references decoded")
            << "<friendlyName>Lab &amp; Cam &#x41;&#66; &lt;1&gt;</friendlyName>" << "friendlyName" << "Lab & Cam AB <1>";
        // One decoding pass: "&amp;lt;" becomes "&lt;", not "<".
        QTest::newRow("decoded once only") << "<a>&amp;lt;</a>" << "a" << "&lt;";
        // Unknown names, bad hex digits, zero and code points past U+10FFFF are left exactly as
        // written.
        QTest::newRow("unknown entity stays") << "<a>&custom; &#xZZ; &#0; &#x110000;</a>" << "a"
                                              << "&custom; &#xZZ; &#0; &#x110000;";
        // The blank check runs after decoding, and both references are spaces.
        QTest::newRow("blank after decoding") << "<a>&#32;&#x20;</a>" << "a" << QString();
        QTest::newRow("prefix of closing tag may differ") << "<a:x>v</b:x>" << "x" << "v";
        // "</x >" does not count as a closing tag, so the text runs on to the next "</x>".
        QTest::newRow("closing tag with space is not one") << "<x>v</x ></x>" << "x" << "v</x >";
    }

    void elementText()
    {
        QFETCH(QString, document);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::optional<QString> found = PXMarkupText::elementText(document, name, 500);
        // isNull separates the absent case from a real expected string.
        if (expected.isNull())
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<QString>(expected));
    }

    void elementTextIsCut()
    {
        const QString long600 = QString(600, QLatin1Char('x'));
        const QString document = QStringLiteral("<a>") + long600 + QStringLiteral("</a>");
        // 600 characters are cut to the limit of 500.
        QCOMPARE(PXMarkupText::elementText(document, u"a", 500)->size(), 500);
        // Whole user-perceived characters: an e with a combining accent counts once.
        const QString accented = QString(300, QLatin1Char('e')).replace(QLatin1String("e"), QStringLiteral("e\u0301"));
        QCOMPARE(PXMarkupText::leadingCharacters(accented, 200).size(), 400);
    }

    // Many unmatched openings must not make the reader quadratic: four times the input may take
    // about four times as long (a quadratic reader takes sixteen), against a baseline measured in
    // the same run.
    void elementTextStaysLinear_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        QTest::newRow("openings without closing") << QString() << QStringLiteral("<friendlyName>") << 20000 << QString();
        QTest::newRow("openings without end") << QString() << QStringLiteral("<friendlyName a") << 20000 << QString();
        QTest::newRow("closings without opening") << QString() << QStringLiteral("</friendlyName>") << 20000 << QString();
        // 8000 openings of "<" followed by 30 a's, none ever completing a name or tag.
        QTest::newRow("prefix runs") << QString() << QStringLiteral("<aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") << 8000 << QString();
        // 60000 numeric references that never reach their ';'.
        QTest::newRow("ampersands") << QStringLiteral("<friendlyName>") << QStringLiteral("&#x4") << 60000
                                    << QStringLiteral("</friendlyName>");
    }

    void elementTextStaysLinear()
    {
        QFETCH(QString, head);
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(QString, tail);
        // A quarter of the units: for 20000 this is 5000.
        const QString small = head + unit.repeated(count / 4) + tail;
        const QString large = head + unit.repeated(count) + tail;
        // The processor time of this thread, which a busy machine does not lengthen as it does the
        // wall clock; the fastest of a few rounds.
        auto fastest = [](const QString &document) {
            auto cpuNs = [] {
                timespec t{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                // Seconds and nanoseconds folded into one nanosecond count.
                return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
            };
            qint64 best = std::numeric_limits<qint64>::max();
            // Three rounds, keeping the fastest, so a single interrupted round does not decide the
            // result.
            for (int round = 0; round < 3; ++round) {
                const qint64 start = cpuNs();
                // Four different names per round, each a full search of the document.
                for (const char *name : {"friendlyName", "manufacturer", "modelName", "deviceType"})
                    PXMarkupText::elementText(document, QString::fromLatin1(name), 500);
                best = qMin(best, cpuNs() - start);
            }
            return best;
        };
        const qint64 smallNs = fastest(small);
        const qint64 largeNs = fastest(large);
        // Twice the linear ratio, plus 10 ms for the clock and the cache.
        QVERIFY2(largeNs < 8 * smallNs + 10'000'000,
                 qPrintable(QStringLiteral("%1 us for a quarter, %2 us for the whole").arg(smallNs / 1000).arg(largeNs / 1000)));
    }

    void htmlReferences()
    {
        // Named HTML references such as nbsp and copy are decoded only when the flag is true.
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"a&nbsp;b &copy;", true), QStringLiteral("a\u00a0b \u00a9"));
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"a&nbsp;b", false), QStringLiteral("a&nbsp;b"));
        // Numeric references are decoded whatever the flag; 128247 lies above the Basic
        // Multilingual Plane and so becomes a surrogate pair.
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"&#128247;", false), QStringLiteral("\U0001F4F7"));
        // A surrogate code point is left as written, as is a lone ampersand.
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"&#xD800;&", false), QStringLiteral("&#xD800;&"));
    }
};

QTEST_GUILESS_MAIN(tst_PXMarkupText)
#include "tst_PXMarkupText.moc"
