/*
 * Checks QuorixToken helpers. base64URL encodes with the URL-safe alphabet and no "=" fill.
 * random() draws 32 random bytes and encodes them as a 43-character token. isWellFormed accepts 32
 * to 128 characters from that alphabet. The sha256 functions hash the text's UTF-8 bytes and
 * return the digest as raw bytes, lowercase hex or base64url.
 */
#include "QuorixCore/QuorixToken.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTest>

// Random tokens, base64url and SHA-256 digests.
class tst_QuorixToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base64URL_data();
    void base64URL();
    void randomTokens();
    void isWellFormed_data();
    void isWellFormed();
    void sha256_data();
    void sha256();
};

void tst_QuorixToken::base64URL_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << "";
    // Without fill, one byte gives two characters and two bytes give three. Three bytes give four.
    QTest::newRow("one byte, no fill") << QByteArray("f") << "Zg";
    QTest::newRow("two bytes, no fill") << QByteArray("fo") << "Zm8";
    QTest::newRow("three bytes") << QByteArray("foo") << "Zm9v";
    // Sextets 62 and 63 come out as "-" and "_" instead of "+" and "/".
    QTest::newRow("plus and slash replaced") << QByteArray::fromHex("fbff") << "-_8";
    QTest::newRow("all high bits") << QByteArray::fromHex("fffffffe") << "_____g";
    // Long inputs get no line breaks.
    QTest::newRow("long") << QByteArray(120, '\0') << QString(160, QLatin1Char('A'));
}

void tst_QuorixToken::base64URL()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QuorixToken::base64URL(bytes), text);
}

void tst_QuorixToken::randomTokens()
{
    QSet<QString> seen;
    for (int i = 0; i < 64; ++i) {
        const QString token = QuorixToken::random();
        // 32 bytes are 256 bits, and 256 / 6 rounded up is 43 characters. The token must also pass
        // isWellFormed, and 64 draws must all differ.
        QCOMPARE(token.size(), 43);
        QVERIFY2(QuorixToken::isWellFormed(token), qPrintable(token));
        seen.insert(token);
    }
    QCOMPARE(seen.size(), 64);
    QCOMPARE(QuorixToken::randomBytes(0).size(), 0);
    QCOMPARE(QuorixToken::randomBytes(1000).size(), 1000);
}

void tst_QuorixToken::isWellFormed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wellFormed");
    // ofLength repeats the 64-character alphabet and cuts it to the wanted length. The 31/32 and
    // 128/129 rows test both bounds.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    const auto ofLength = [&](int length) {
        QString text;
        while (text.size() < length)
            text += alphabet;
        return text.left(length);
    };
    QTest::newRow("31") << ofLength(31) << false;
    QTest::newRow("32") << ofLength(32) << true;
    QTest::newRow("43") << ofLength(43) << true;
    QTest::newRow("128") << ofLength(128) << true;
    QTest::newRow("129") << ofLength(129) << false;
    QTest::newRow("empty") << QString() << false;
    // Each row appends one character outside the alphabet to an otherwise valid 42-character
    // token, so only that character can make it fail.
    QTest::newRow("fill") << ofLength(42) + QLatin1Char('=') << false;
    QTest::newRow("plus") << ofLength(42) + QLatin1Char('+') << false;
    QTest::newRow("slash") << ofLength(42) + QLatin1Char('/') << false;
    QTest::newRow("blank") << ofLength(42) + QLatin1Char(' ') << false;
    QTest::newRow("non-ascii") << ofLength(42) + QChar(0x00e9) << false;
    // 31 ASCII characters and one two-byte character: 33 bytes, yet not well formed.
    QTest::newRow("non-ascii counted in bytes") << ofLength(31) + QChar(0x00e9) << false;
    QTest::newRow("nul") << ofLength(42) + QChar(0) << false;
}

void tst_QuorixToken::isWellFormed()
{
    QFETCH(QString, text);
    QFETCH(bool, wellFormed);
    QCOMPARE(QuorixToken::isWellFormed(text), wellFormed);
}

void tst_QuorixToken::sha256_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    // FIPS 180-4 example vectors.
    QTest::newRow("empty") << "" << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << "abc" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("two blocks") << "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
                                << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    // UTF-8 bytes, no normalisation: "é" is c3 a9.
    QTest::newRow("utf-8") << QString(QChar(0x00e9)) << QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("\xc3\xa9"), QCryptographicHash::Sha256).toHex());
}

void tst_QuorixToken::sha256()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(QuorixToken::sha256Hex(text), hex);
    QCOMPARE(QuorixToken::sha256Hex(text), QuorixToken::sha256Hex(text));
    const QString base64 = QuorixToken::sha256Base64URL(text);
    // A 32-byte digest encodes to 43 base64url characters, and it must match encoding the hex
    // digest's bytes directly. The raw digest of the UTF-8 bytes must agree with the hex form too.
    QCOMPARE(base64.size(), 43);
    QCOMPARE(base64, QuorixToken::base64URL(QByteArray::fromHex(hex.toLatin1())));
    QCOMPARE(QuorixToken::sha256Digest(text.toUtf8()).toHex(), hex.toLatin1());
}

QTEST_GUILESS_MAIN(tst_QuorixToken)
#include "tst_QuorixToken.moc"
