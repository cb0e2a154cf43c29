/*
 * Checks that DiagnosticDescription::limit keeps at most 4000 UTF-16 units of a text, returns a
 * prefix of it, and drops a character whole rather than split it. limit_data supplies each input
 * with the size the result must have, and limit checks that size and that the result is a prefix.
 */
#include "QuorixDiagnostics/DiagnosticDescription.h"

#include <QTest>

class tst_DiagnosticDescription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        const QString a3999(3999, QLatin1Char('a'));
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("4000 units") << QString(4000, QLatin1Char('a')) << 4000;
        QTest::newRow("4001 units") << QString(4001, QLatin1Char('a')) << 4000;
        // Units 4000 and 4001 belong to one character: it is left out whole.
        QTest::newRow("surrogate pair across the limit") << a3999 + QString::fromUtf8("\xF0\x9F\x98\x80") << 3999;
        // 3999 units, then "e" and a combining accent make 4001; the result stays at 3999, so the
        // "e" is dropped with its mark even though it alone would fit.
        QTest::newRow("combining mark across the limit") << a3999 + QStringLiteral("e\u0301") << 3999;
        // 3998 units plus the two-unit pair end exactly at 4000, so the pair is kept and only the
        // trailing "b" is cut.
        QTest::newRow("surrogate pair within") << QString(3998, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b") << 4000;
    }

    void limit()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        const QString limited = DiagnosticDescription::limit(text);
        QCOMPARE(limited.size(), units);
        QVERIFY(text.startsWith(limited));
    }
};

QTEST_GUILESS_MAIN(tst_DiagnosticDescription)
#include "tst_DiagnosticDescription.moc"
