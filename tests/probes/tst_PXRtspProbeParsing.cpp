/*
 * Checks the RTSP probe's pure helpers without any network. parseResponse turns reply text into an
 * optional status code and a map holding only the public and server headers, with the names in
 * lower case. isComplete and decodeReply decide when raw bytes form a whole reply and turn those
 * bytes into text. url and the two request builders produce the bytes sent to a host.
 * resultFromReplies combines an OPTIONS reply and a DESCRIBE reply into one optional result. Each
 * data function feeds rows through QFETCH into the test slot of the same name.
 */
#include "Pexora/probes/PXRtspProbe.h"

#include <QTest>

using Result = PXRtspProbe::Result;
using OptionalText = std::optional<QString>;

// Registers the optional text type with Qt's meta-type system, so it can serve as a QTest data
// column and a QFETCH target in the decodeReply and resultFromReplies rows.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Marks a row whose status code must be missing; parseResponse compares it against std::nullopt,
// never against -1 itself.
constexpr int absent = -1;

QString headerOrNull(const QMap<QString, QString> &headers, const char *key)
{
    // The default gives a null QString for a missing key, which matches the null publicHeader
    // column of rows that carry no Public header.
    return headers.value(QLatin1String(key), QString());
}

} // namespace

// The reply reader of the RTSP probe: status codes and headers, whole-reply detection, strict
// decoding, the requests on the wire and the choice of the reply that a result describes.
class tst_PXRtspProbeParsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseResponse_data();
    void parseResponse();
    void headerValuesAreCut();
    void isComplete_data();
    void isComplete();
    void decodeReply_data();
    void decodeReply();
    void requests_data();
    void requests();
    void resultFromReplies_data();
    void resultFromReplies();
    void prefixKeepsWholeCharacters();
};

void tst_PXRtspProbeParsing::parseResponse_data()
{
    // A header column holds a null QString when the header must be absent; the empty literal in
    // the last row means present but empty.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("publicHeader");
    QTest::addColumn<QString>("serverHeader");

    QTest::newRow("full reply") << QStringLiteral(
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\nServer: Cam/1\r\n\r\n")
                                << 200 << QStringLiteral("OPTIONS, DESCRIBE") << QStringLiteral("Cam/1");
    QTest::newRow("no reason phrase, CRLF") << QStringLiteral("RTSP/1.0 200\r\nServer: S\r\n\r\n") << 200
                                            << QString() << QStringLiteral("S");
    QTest::newRow("no reason phrase, LF only") << QStringLiteral("RTSP/1.0 404\nServer: S\n\n") << 404 << QString()
                                               << QStringLiteral("S");
    // A status line with no line end still yields its code, with no headers after it.
    QTest::newRow("status line alone") << QStringLiteral("RTSP/1.0 200") << 200 << QString() << QString();
    QTest::newRow("lower case") << QStringLiteral("rtsp/1.0 401 Unauthorized\r\n\r\n") << 401 << QString()
                                << QString();
    QTest::newRow("runs of spaces") << QStringLiteral("RTSP/1.0   404    Not Found\r\n") << 404 << QString()
                                    << QString();
    QTest::newRow("leading spaces") << QStringLiteral("  RTSP/1.0 302 Moved\r\n") << 302 << QString() << QString();
    // A second piece that is not a number gives no status, yet the Server line below it is still
    // read.
    QTest::newRow("not a number") << QStringLiteral("RTSP/1.0 abc\r\nServer: S\r\n") << absent << QString()
                                  << QStringLiteral("S");
    // "200OK" is one piece, and a piece with trailing letters gives no status rather than its
    // leading digits.
    QTest::newRow("digits then text") << QStringLiteral("RTSP/1.0 200OK\r\n") << absent << QString() << QString();
    QTest::newRow("signed") << QStringLiteral("RTSP/1.0 +200 OK\r\n") << 200 << QString() << QString();
    // Values beyond the int range give no status instead of wrapping; 4294967296 is 2^32.
    QTest::newRow("too large") << QStringLiteral("RTSP/1.0 99999999999999999999 X\r\n") << absent << QString()
                               << QString();
    QTest::newRow("beyond int") << QStringLiteral("RTSP/1.0 4294967296 X\r\n") << absent << QString() << QString();
    QTest::newRow("no second piece") << QStringLiteral("RTSP/1.0\r\n") << absent << QString() << QString();
    // Only spaces split the status line, so with a tab the version and code form one piece and no
    // code is read.
    QTest::newRow("tab is no separator") << QStringLiteral("RTSP/1.0\t200 OK\r\n") << absent << QString()
                                         << QString();
    QTest::newRow("empty") << QString() << absent << QString() << QString();
    // Only Public and Server are kept; CSeq, Date and Content-Type never reach the map, and
    // upper-case names still match.
    QTest::newRow("names in any case") << QStringLiteral(
        "RTSP/1.0 200 OK\r\nCSeq: 3\r\nPUBLIC: A\r\nSERVER: B\r\nDate: x\r\nContent-Type: y\r\n\r\n")
                                       << 200 << QStringLiteral("A") << QStringLiteral("B");
    // A space between the name and the colon stops the line from matching, so no header is
    // recorded.
    QTest::newRow("space before colon") << QStringLiteral("RTSP/1.0 200 OK\r\nServer : X\r\n") << 200 << QString()
                                        << QString();
    // Repeated headers overwrite each other, so the last Server line wins.
    QTest::newRow("later replaces earlier") << QStringLiteral("RTSP/1.0 200 OK\r\nServer: A\r\nServer: B\r\n")
                                            << 200 << QString() << QStringLiteral("B");
    // Lines after the blank line are scanned too, so a body line shaped like a header is taken.
    QTest::newRow("body lines count") << QStringLiteral("RTSP/1.0 200 OK\r\n\r\nserver: from body\r\n") << 200
                                      << QString() << QStringLiteral("from body");
    // Blanks before the name and around the value are trimmed, and a trailing tab counts as a
    // blank.
    QTest::newRow("value trimmed") << QStringLiteral("RTSP/1.0 200 OK\r\n  Server:    spaced out \t\r\n") << 200
                                   << QString() << QStringLiteral("spaced out");
    // Only the first colon splits the name from the value.
    QTest::newRow("value with colons") << QStringLiteral("RTSP/1.0 200 OK\r\nServer: a:b:c\r\n") << 200 << QString()
                                       << QStringLiteral("a:b:c");
    QTest::newRow("empty value") << QStringLiteral("RTSP/1.0 200 OK\r\nServer:\r\n") << 200 << QString()
                                 << QStringLiteral("");
}

void tst_PXRtspProbeParsing::parseResponse()
{
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QString, publicHeader);
    QFETCH(QString, serverHeader);

    const PXRtspProbe::Response response = PXRtspProbe::parseResponse(reply);
    QCOMPARE(response.statusCode, status == absent ? std::nullopt : std::optional<int>(status));
    // Every key in the map must be one of the two kept names in lower case; a failing key is
    // printed.
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it)
        QVERIFY2(it.key() == QLatin1String("public") || it.key() == QLatin1String("server"), qPrintable(it.key()));
    // A null column means the header must be missing altogether, not merely empty.
    QCOMPARE(response.headers.contains(QStringLiteral("public")), !publicHeader.isNull());
    QCOMPARE(response.headers.contains(QStringLiteral("server")), !serverHeader.isNull());
    QCOMPARE(headerOrNull(response.headers, "public"), publicHeader);
    // Server is compared only when it is expected, since the contains() check above already covers
    // absence.
    if (!serverHeader.isNull())
        QCOMPARE(response.headers.value(QStringLiteral("server")), serverHeader);
}

void tst_PXRtspProbeParsing::headerValuesAreCut()
{
    // The test relies on 3000 characters exceeding headerValueCharacters, so the stored value must
    // have been cut to exactly that length.
    const QString longValue(3000, QLatin1Char('v'));
    const PXRtspProbe::Response response =
        PXRtspProbe::parseResponse(QStringLiteral("RTSP/1.0 200 OK\r\nServer: ") + longValue + QStringLiteral("\r\n"));
    QCOMPARE(response.headers.value(QStringLiteral("server")).size(), PXRtspProbe::headerValueCharacters);
}

void tst_PXRtspProbeParsing::isComplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no blank line") << QByteArray("RTSP/1.0 200 OK\r\nCSeq: 1\r\n") << false;
    // Only a CRLF CRLF pair ends the head here; two bare line feeds do not, although parseResponse
    // accepts LF-only text.
    QTest::newRow("LF-only blank line") << QByteArray("RTSP/1.0 200 OK\n\n") << false;
    QTest::newRow("head only") << QByteArray("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n") << true;
    // Content-Length counts the bytes after the blank line: 3 of 5 is short, 5 is complete, and
    // extra bytes are allowed.
    QTest::newRow("body short") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabc") << false;
    QTest::newRow("body exact") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabcde") << true;
    QTest::newRow("body longer") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabcdefgh") << true;
    QTest::newRow("name in any case, blanks") << QByteArray("RTSP/1.0 200 OK\r\ncontent-LENGTH:   4 \t\r\n\r\nabcd")
                                              << true;
    // A length that is unreadable, negative or out of range counts as zero, so the head alone is
    // complete.
    QTest::newRow("not a number counts 0") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: abc\r\n\r\n") << true;
    QTest::newRow("negative") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: -3\r\n\r\n") << true;
    // The largest 64-bit value is read as a real length, so a single body byte is far too short.
    QTest::newRow("largest integer") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nx")
                                     << false;
    QTest::newRow("beyond integer counts 0")
        << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n") << true;
    // Only the first Content-Length line applies: 5 is used, the later 0 is ignored, and 2 body
    // bytes fall short.
    QTest::newRow("first length line wins")
        << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 0\r\n\r\nab") << false;
    // The name is searched anywhere in the head, including the status line and inside longer names
    // such as X-Content-Length.
    QTest::newRow("status line counts") << QByteArray("RTSP/1.0 200 content-length: 3\r\n\r\nab") << false;
    QTest::newRow("prefixed name counts") << QByteArray("RTSP/1.0 200 OK\r\nX-Content-Length: 3\r\n\r\nab") << false;
    // Only the head is searched, so a length line after the blank line has no effect.
    QTest::newRow("length after the blank line ignored")
        << QByteArray("RTSP/1.0 200 OK\r\n\r\nContent-Length: 500\r\n") << true;
    // The length counts bytes, not characters: two characters of two bytes each fill a length of
    // 4.
    QTest::newRow("body in two-byte characters") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n\xc3\xa9\xc3\xa9")
                                                 << true;
    // A body that ends partway through a character is incomplete even though the byte count is
    // met.
    QTest::newRow("cut inside a character") << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n\xc3") << false;
    // Bytes that are not valid UTF-8 make the reply incomplete, even with a full head.
    QTest::newRow("not UTF-8") << QByteArray("RTSP/1.0 200 OK\r\nServer: \xff\r\n\r\n") << false;
}

void tst_PXRtspProbeParsing::isComplete()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QCOMPARE(PXRtspProbe::isComplete(bytes), complete);
}

void tst_PXRtspProbeParsing::decodeReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<OptionalText>("text");

    // Empty input decodes to no text at all, not to an empty string.
    QTest::newRow("empty") << QByteArray() << OptionalText();
    QTest::newRow("ascii") << QByteArray("RTSP/1.0 200 OK") << OptionalText(QStringLiteral("RTSP/1.0 200 OK"));
    QTest::newRow("multibyte") << QByteArray("caf\xc3\xa9") << OptionalText(QStringLiteral("caf\u00e9"));
    // An invalid, cut-off or overlong sequence makes the whole decode fail instead of yielding
    // replacement characters.
    QTest::newRow("invalid byte") << QByteArray("abc\xff") << OptionalText();
    QTest::newRow("truncated sequence") << QByteArray("abc\xe2\x82") << OptionalText();
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << OptionalText();
    // A leading byte-order mark is not stripped; it stays as U+FEFF at the front.
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbfRTSP")
                                          << OptionalText(QStringLiteral("\ufeffRTSP"));
    // A zero byte is kept as a character; the explicit length of 3 stops the array from ending at
    // the zero.
    QTest::newRow("zero byte") << QByteArray("a\0b", 3) << OptionalText(QString(QStringLiteral("a")) + QChar(0) + 'b');
}

void tst_PXRtspProbeParsing::decodeReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(OptionalText, text);
    QCOMPARE(PXRtspProbe::decodeReply(bytes), text);
}

void tst_PXRtspProbeParsing::requests_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");

    QTest::newRow("IPv4") << QStringLiteral("192.168.1.30") << 554 << QStringLiteral("rtsp://192.168.1.30:554/");
    QTest::newRow("name") << QStringLiteral("camera.local") << 7070 << QStringLiteral("rtsp://camera.local:7070/");
    // IPv6 addresses get brackets, and an address that already has brackets is not wrapped twice.
    QTest::newRow("IPv6") << QStringLiteral("fd00::1") << 8554 << QStringLiteral("rtsp://[fd00::1]:8554/");
    QTest::newRow("IPv6 bracketed") << QStringLiteral("[fd00::1]") << 554 << QStringLiteral("rtsp://[fd00::1]:554/");
    // The zone separator % is written as %25 inside the brackets.
    QTest::newRow("IPv6 with zone") << QStringLiteral("fe80::1%eth0") << 10554
                                    << QStringLiteral("rtsp://[fe80::1%25eth0]:10554/");
}

void tst_PXRtspProbeParsing::requests()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, url);

    QCOMPARE(PXRtspProbe::url(address, quint16(port)), url);
    // OPTIONS uses CSeq 1 and DESCRIBE uses CSeq 2 and asks for application/sdp; both end with the
    // CRLF pair that isComplete looks for.
    QCOMPARE(PXRtspProbe::optionsRequest(address, quint16(port)),
             "OPTIONS " + url.toUtf8() + " RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Pexora/1\r\n\r\n");
    QCOMPARE(PXRtspProbe::describeRequest(address, quint16(port)),
             "DESCRIBE " + url.toUtf8()
                 + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\nUser-Agent: Pexora/1\r\n\r\n");
}

void tst_PXRtspProbeParsing::resultFromReplies_data()
{
    // An empty OptionalText means no reply arrived for that request.
    QTest::addColumn<OptionalText>("options");
    QTest::addColumn<OptionalText>("describe");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<QString>("described"); // "options" or "describe"

    const QString options = QStringLiteral("RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n");
    // The media line is written as "M=Video", so the video row shows that the video check ignores
    // letter case.
    const QString video = QStringLiteral(
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 20\r\n\r\nv=0\r\nM=Video 0 RTP/AVP 26\r\n");
    const QString audio = QStringLiteral(
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 20\r\n\r\nv=0\r\nm=audio 0 RTP/AVP 0\r\n");
    const QString unauthorized = QStringLiteral("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n\r\n");

    // Without an RTSP reply to OPTIONS there is no result, whatever DESCRIBE returned, and an HTTP
    // status line does not count as one.
    QTest::newRow("no OPTIONS reply") << OptionalText() << OptionalText(video) << false << 0 << false << QString();
    QTest::newRow("HTTP answers OPTIONS") << OptionalText(QStringLiteral("HTTP/1.1 400 Bad Request\r\n\r\n"))
                                          << OptionalText(video) << false << 0 << false << QString();
    QTest::newRow("OPTIONS only") << OptionalText(options) << OptionalText() << true << 200 << false
                                  << QStringLiteral("options");
    // A DESCRIBE reply that is not RTSP is ignored, and the result then describes the OPTIONS
    // reply.
    QTest::newRow("DESCRIBE not RTSP") << OptionalText(options) << OptionalText(QStringLiteral("garbage"))
                                       << true << 200 << false << QStringLiteral("options");
    QTest::newRow("video") << OptionalText(options) << OptionalText(video) << true << 200 << true
                           << QStringLiteral("describe");
    QTest::newRow("audio only") << OptionalText(options) << OptionalText(audio) << true << 200 << false
                                << QStringLiteral("describe");
    // An RTSP reply to DESCRIBE is described even with an error status, so the result carries 401
    // and no video.
    QTest::newRow("401 without body") << OptionalText(options) << OptionalText(unauthorized) << true << 401 << false
                                      << QStringLiteral("describe");
    QTest::newRow("lower-case OPTIONS reply") << OptionalText(QStringLiteral("rtsp/1.0 200 OK\r\n\r\n"))
                                              << OptionalText() << true << 200 << false << QStringLiteral("options");
    // The video check runs on whichever reply is described, so m=video inside an OPTIONS header
    // sets hasVideo.
    QTest::newRow("video named in OPTIONS reply")
        << OptionalText(QStringLiteral("RTSP/1.0 200 OK\r\nX: m=video\r\n\r\n")) << OptionalText() << true << 200
        << true << QStringLiteral("options");
}

void tst_PXRtspProbeParsing::resultFromReplies()
{
    QFETCH(OptionalText, options);
    QFETCH(OptionalText, describe);
    QFETCH(bool, hasResult);
    QFETCH(int, status);
    QFETCH(bool, hasVideo);
    QFETCH(QString, described);

    // The bracketed address passes into the result unchanged.
    const QString address = QStringLiteral("[fd77::20]");
    const std::optional<Result> result = PXRtspProbe::resultFromReplies(address, 8554, options, describe);
    QCOMPARE(result.has_value(), hasResult);
    if (!result)
        return;
    QCOMPARE(result->address, address);
    QCOMPARE(result->port, quint16(8554));
    QCOMPARE(result->statusCode, std::optional<int>(status));
    QCOMPARE(result->hasVideo, hasVideo);
    // The described column picks the expected reply; these replies are short enough to be kept
    // whole as the prefix.
    const QString &reply = described == QLatin1String("options") ? *options : *describe;
    QCOMPARE(result->responsePrefix, reply);
    // The headers come from parsing the same reply, so the result holds exactly what parseResponse
    // gives for it.
    QCOMPARE(result->headers, PXRtspProbe::parseResponse(reply).headers);
}

void tst_PXRtspProbeParsing::prefixKeepsWholeCharacters()
{
    // 16383 single-unit characters, then characters outside the basic plane (two UTF-16 units
    // each). Line feeds alone here: a CRLF pair is one character.
    const QString head = QStringLiteral("RTSP/1.0 200 OK\nServer: S\n\n");
    // Fills the reply to prefixCharacters - 1 units, so the first two-unit character takes the
    // units at prefixCharacters - 1 and prefixCharacters and straddles the limit.
    QString reply = head + QString(PXRtspProbe::prefixCharacters - 1 - head.size(), QLatin1Char('a'));
    // Ten such characters leave text past the limit, so the cut has something to drop.
    for (int i = 0; i < 10; ++i)
        reply += QStringLiteral("\U0001F4F7");
    const std::optional<Result> result = PXRtspProbe::resultFromReplies(QStringLiteral("10.0.0.1"), 554, reply, {});
    QVERIFY(result);
    // One unit more than prefixCharacters: the pair that straddles the limit is kept whole rather
    // than split, and nothing after it survives.
    QCOMPARE(result->responsePrefix.size(), PXRtspProbe::prefixCharacters + 1);
    QVERIFY(result->responsePrefix.endsWith(QStringLiteral("a\U0001F4F7")));
    // The Server header sits in the head, so it is still found in a reply that was cut.
    QCOMPARE(result->server(), std::optional<QString>(QStringLiteral("S")));

    const std::optional<Result> bare =
        PXRtspProbe::resultFromReplies(QStringLiteral("10.0.0.1"), 554, QStringLiteral("RTSP/1.0 200 OK\r\n\r\n"), {});
    QVERIFY(bare);
    // With no Server header, server() gives no value instead of an empty string.
    QCOMPARE(bare->server(), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_PXRtspProbeParsing)
#include "tst_PXRtspProbeParsing.moc"
