// The bounded markup readers that SSDP descriptions and web titles go through.

#include "Pexora/probes/PXMarkupText.h"

#include <QElapsedTimer>
#include <QTest>

class tst_PXMarkupText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elementText_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: absent

        QTest::newRow("plain") << "<root><friendlyName>Cam</friendlyName></root>" << "friendlyName" << "Cam";
        QTest::newRow("prefix and attributes")
            << "<u:friendlyName xml:lang=\"en\">Lab Cam</u:friendlyName>" << "friendlyName" << "Lab Cam";
        QTest::newRow("other case") << "<FRIENDLYNAME>Cam</friendlyname>" << "friendlyName" << "Cam";
        QTest::newRow("trimmed") << "<modelName>\n  M-1 \t\r\n</modelName>" << "modelName" << "M-1";
        QTest::newRow("blank") << "<modelName>  \n </modelName>" << "modelName" << QString();
        QTest::newRow("first in document order")
            << "<device><modelName>A</modelName><device><modelName>B</modelName></device></device>"
            << "modelName" << "A";
        QTest::newRow("longer name is another element") << "<modelNameX>no</modelNameX><modelName>yes</modelName>"
                                                        << "modelName" << "yes";
        QTest::newRow("no closing tag") << "<modelName>open" << "modelName" << QString();
        QTest::newRow("opening tag never ends") << "<modelName attr=\"x\"" << "modelName" << QString();
        QTest::newRow("missing") << "<root/>" << "modelName" << QString();
        QTest::newRow("markup inside stays") << "<modelName><b>M</b></modelName>" << "modelName" << "<b>M</b>";
        QTest::newRow("character references decoded")
            << "<friendlyName>Lab &amp; Cam &#x41;&#66; &lt;1&gt;</friendlyName>" << "friendlyName" << "Lab & Cam AB <1>";
        QTest::newRow("decoded once only") << "<a>&amp;lt;</a>" << "a" << "&lt;";
        QTest::newRow("unknown entity stays") << "<a>&custom; &#xZZ; &#0; &#x110000;</a>" << "a"
                                              << "&custom; &#xZZ; &#0; &#x110000;";
        QTest::newRow("blank after decoding") << "<a>&#32;&#x20;</a>" << "a" << QString();
        QTest::newRow("prefix of closing tag may differ") << "<a:x>v</b:x>" << "x" << "v";
        QTest::newRow("closing tag with space is not one") << "<x>v</x ></x>" << "x" << "v</x >";
    }

    void elementText()
    {
        QFETCH(QString, document);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::optional<QString> found = PXMarkupText::elementText(document, name, 500);
        if (expected.isNull())
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<QString>(expected));
    }

    void elementTextIsCut()
    {
        const QString long600 = QString(600, QLatin1Char('x'));
        const QString document = QStringLiteral("<a>") + long600 + QStringLiteral("</a>");
        QCOMPARE(PXMarkupText::elementText(document, u"a", 500)->size(), 500);
        // Whole user-perceived characters: an e with a combining accent counts once.
        const QString accented = QString(300, QLatin1Char('e')).replace(QLatin1String("e"), QStringLiteral("e\u0301"));
        QCOMPARE(PXMarkupText::leadingCharacters(accented, 200).size(), 400);
    }

    // Many unmatched openings must not make the reader quadratic.
    void elementTextStaysLinear_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("openings without closing") << QString(QStringLiteral("<friendlyName>")).repeated(20000);
        QTest::newRow("openings without end") << QString(QStringLiteral("<friendlyName a")).repeated(20000);
        QTest::newRow("closings without opening") << QString(QStringLiteral("</friendlyName>")).repeated(20000);
        QTest::newRow("prefix runs") << QString(QStringLiteral("<aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")).repeated(8000);
        QTest::newRow("ampersands") << QStringLiteral("<friendlyName>") + QString(QStringLiteral("&#x4")).repeated(60000)
                                           + QStringLiteral("</friendlyName>");
    }

    void elementTextStaysLinear()
    {
        QFETCH(QString, document);
        QElapsedTimer timer;
        timer.start();
        for (const char *name : {"friendlyName", "manufacturer", "modelName", "deviceType"})
            PXMarkupText::elementText(document, QString::fromLatin1(name), 500);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }

    void htmlReferences()
    {
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"a&nbsp;b &copy;", true), QStringLiteral("a\u00a0b \u00a9"));
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"a&nbsp;b", false), QStringLiteral("a&nbsp;b"));
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"&#128247;", false), QStringLiteral("\U0001F4F7"));
        QCOMPARE(PXMarkupText::decodeCharacterReferences(u"&#xD800;&", false), QStringLiteral("&#xD800;&"));
    }
};

QTEST_GUILESS_MAIN(tst_PXMarkupText)
#include "tst_PXMarkupText.moc"
