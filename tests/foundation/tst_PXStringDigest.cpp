/*
 * Checks the PXStringDigest helpers, which turn a QString into a Base64 SHA-256 or SHA-512 digest
 * wrapped in an optional. They pin known digests and the Base64 lengths, show that any change in
 * code points changes the digest, and show that text with an unpaired surrogate gets no digest.
 */
#include "Pexora/probes/PXStringDigest.h"

#include <QTest>

class tst_PXStringDigest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownDigests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sha256");
        QTest::newRow("empty") << "" << "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
        QTest::newRow("abc") << "abc" << "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
    }

    void knownDigests()
    {
        QFETCH(QString, text);
        QFETCH(QString, sha256);
        QCOMPARE(sha256Base64(text).value(), sha256);
        const QString s512 = sha512Base64(text).value();
        // A 64-byte SHA-512 digest fills 22 Base64 groups of four, 88 characters; 64 leaves a
        // remainder of 1 over 3, so the last group has two pad signs.
        QCOMPARE(s512.size(), 88);
        QVERIFY(s512.endsWith(QLatin1String("==")));
    }

    void sha512OfAbc()
    {
        QCOMPARE(sha512Base64(QStringLiteral("abc")).value(),
                 QStringLiteral("3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw=="));
    }

    void exactBytesMatter_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << "http://Cam/" << "http://cam/";
        QTest::newRow("trailing slash") << "http://cam/" << "http://cam";
        // Precomposed and decomposed forms of the same letter must hash differently, so no Unicode
        // normalisation happens before hashing.
        QTest::newRow("normalisation") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("cafe\u0301");
    }

    void exactBytesMatter()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(sha256Base64(a) != sha256Base64(b));
        QVERIFY(sha512Base64(a) != sha512Base64(b));
        // 32 bytes of SHA-256 need 11 Base64 groups, 44 characters, and the remainder of 2 leaves
        // a single '=' pad.
        QCOMPARE(sha256Base64(a)->size(), 44);
        QVERIFY(sha256Base64(a)->endsWith(QLatin1Char('=')));
    }

    void loneSurrogateIsAbsent()
    {
        // 0xD800 is a high surrogate with no low one after it, so both helpers return an empty
        // optional.
        const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QVERIFY(!sha256Base64(broken).has_value());
        QVERIFY(!sha512Base64(broken).has_value());
        const QString paired = QString::fromUcs4(U"\U0001F600");
        QVERIFY(sha256Base64(paired).has_value());
    }
};

QTEST_GUILESS_MAIN(tst_PXStringDigest)
#include "tst_PXStringDigest.moc"
