/*
 * Table-driven test of RefusedCallbackReport::warningText, which turns a refused callback link
 * into one line giving its scheme, its host, whether it has a path, and the names of its query
 * fields. Each row pairs a link with the detail text expected after the fixed prefix. The rows
 * cover duplicate fields, ports and fragments, letter case, missing parts, encoded line breaks and
 * commas, and the cap on how many names are listed.
 */
#include "QuorixAccount/RefusedCallbackReport.h"

#include <QTest>

// The warning for a refused callback names what was wrong and nothing a link could use to forge
// or flood log lines.
class tst_RefusedCallbackReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void warningText_data();
    void warningText();
};

void tst_RefusedCallbackReport::warningText_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("details");
    // Duplicate names are listed once per occurrence and in order; the values a, b and t never
    // reach the text.
    QTest::newRow("two states") << QStringLiteral("com.vornel.pexora://callback?state=a&state=b&ticket=t")
                                << QStringLiteral("scheme com.vornel.pexora, host callback, path empty, fields state,state,ticket");
    // The port and fragment are dropped, and the path "/x" is reduced to the word "present".
    QTest::newRow("a path, a port and a fragment")
        << QStringLiteral("com.vornel.pexora://callback:8/x?state=a#f")
        << QStringLiteral("scheme com.vornel.pexora, host callback, path present, fields state");
    // The host is reported as given, not lower-cased.
    QTest::newRow("host in upper case") << QStringLiteral("com.vornel.pexora://CALLBACK?state=a&ticket=t")
                                        << QStringLiteral("scheme com.vornel.pexora, host CALLBACK, path empty, fields state,ticket");
    // With no query the list is empty, but the text still ends in "fields " with its trailing
    // space.
    QTest::newRow("no query") << QStringLiteral("com.vornel.pexora://other")
                              << QStringLiteral("scheme com.vornel.pexora, host other, path empty, fields ");
    // A string with no scheme or host still yields a full line, with "none" in both places.
    QTest::newRow("not a link") << QStringLiteral("::")
                                << QStringLiteral("scheme none, host none, path empty, fields ");
    // The %0A stays as three characters, so no line break reaches the log, and the raw comma in
    // "b,c" comes out as %2C, so a comma in the output only ever separates names.
    QTest::newRow("a line break and a comma stay encoded")
        << QStringLiteral("com.vornel.pexora://callback?a%0Aerror%20forged=1&b,c=2&d%2Ce")
        << QStringLiteral("scheme com.vornel.pexora, host callback, path empty, fields a%0Aerror%20forged,b%2Cc,d%2Ce");
    // Builds forty fields, n0=v through n39=v, while names keeps only the first sixteen, so the
    // expected list ends at n15.
    QString many = QStringLiteral("com.vornel.pexora://callback?");
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        many += QStringLiteral("n%1=v&").arg(i);
        if (i < 16)
            names.append(QStringLiteral("n%1").arg(i));
    }
    QTest::newRow("at most 16 names") << many
                                      << QStringLiteral("scheme com.vornel.pexora, host callback, path empty, fields ") +
                                             names.join(QLatin1Char(','));
}

void tst_RefusedCallbackReport::warningText()
{
    QFETCH(QString, link);
    QFETCH(QString, details);
    const QString text = RefusedCallbackReport::warningText(link);
    QCOMPARE(text, QStringLiteral("Web Apple sign-in returned a link this app refuses: ") + details);
    // Checked on its own as well as through the full comparison, so that any row fails if a line
    // break reaches the text.
    QVERIFY(!text.contains(QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(tst_RefusedCallbackReport)
#include "tst_RefusedCallbackReport.moc"
