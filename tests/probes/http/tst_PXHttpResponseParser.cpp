// The fetcher's HTTP response reader: framing, interim responses, and the limits that keep a
// hostile device from making it hold or parse without end.

#include "Pexora/probes/PXHttpResponseParser.h"

#include <QTest>

namespace {

struct Parsed {
    bool fedOk = true;
    bool closedOk = false;
    bool completeBeforeClose = false;
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString error;
};

// Feeds the input to a fresh parser in slices of step bytes and stops at the first feed that
// fails. For example, 10 bytes with step 4 go in as 4, 4 and 2. The completion flag is read before
// finishAtClose, and status, headers and error after it. head is passed to the constructor, so the
// response is read as the answer to a HEAD request.
Parsed parse(const QByteArray &input, qsizetype step, bool head = false)
{
    PXHttpResponseParser parser(head);
    Parsed p;
    for (qsizetype at = 0; at < input.size() && p.fedOk; at += step)
        p.fedOk = parser.feed(QByteArrayView(input).sliced(at, std::min(step, input.size() - at)), &p.body);
    // Read before finishAtClose, so it reports only what the framing showed, not what the close
    // settled.
    p.completeBeforeClose = parser.isComplete();
    p.closedOk = parser.finishAtClose();
    p.status = parser.statusCode();
    p.headers = parser.headers();
    p.error = parser.errorString();
    return p;
}

// Concatenates unit the given number of times; zero times gives an empty array.
QByteArray repeated(const QByteArray &unit, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

} // namespace

class tst_PXHttpResponseParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // False only where the body has no length of its own and so ends only when the connection
        // closes.
        QTest::addColumn<bool>("complete"); // before the connection closes

        // The five bytes after the 5-byte body ("EXTRA") must not show up in the body.
        QTest::newRow("content length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA") << false << 200
                                        << QByteArray("hello") << true;
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nT: t\r\n\r\n")
            << false << 200 << QByteArray("hello world") << true;
        // With both Transfer-Encoding chunked and Content-Length 100, the chunks decide, so the
        // body is "ab".
        QTest::newRow("chunked wins over length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n")
            << false << 200 << QByteArray("ab") << true;
        // With no length and no chunking, the body runs until the close, so it is incomplete
        // before finishAtClose but still ends well.
        QTest::newRow("until close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << false << 200 << QByteArray("all of it") << false;
        // The 100 interim response is passed over, and its status is not the one reported.
        QTest::newRow("interim response skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno") << false << 404
            << QByteArray("no") << true;
        QTest::newRow("HEAD has no body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n") << true << 200 << QByteArray() << true;
        QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << QByteArray() << true;
        // Even with Content-Length 9, a 304 carries no body and is complete at once.
        QTest::newRow("304 has no body") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n") << false << 304 << QByteArray() << true;
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 302 Found\nLocation: /x\nContent-Length: 0\n\n") << false << 302
                                         << QByteArray() << true;
        QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx") << false << 200 << QByteArray("x") << true;
        // 41 is the byte count: 17 for the status line, 19 for the length line, 2 for the blank
        // line and 3 for the body. Passing the size stops construction at the embedded NUL from
        // cutting the input short.
        QTest::newRow("NULs in the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b", 41) << false << 200
                                          << QByteArray("a\0b", 3) << true;
    }

    void framing()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, head);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, complete);
        // Whatever the network's read sizes.
        for (qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(7), input.size()}) {
            const Parsed p = parse(input, step, head);
            QVERIFY2(p.fedOk, qPrintable(p.error));
            QCOMPARE(p.status, status);
            QCOMPARE(p.body, body);
            QCOMPARE(p.completeBeforeClose, complete);
            QVERIFY(p.closedOk);
        }
    }

    void headers()
    {
        // Expects values trimmed ("  cam/1 " becomes "cam/1"), the folded line "  b" joined with
        // one space, and the repeated Server kept twice, all in arrival order.
        const Parsed p = parse("HTTP/1.1 200 OK\r\nServer:  cam/1 \r\nX-Long: a\r\n  b\r\nServer: two\r\nContent-Length: 0\r\n\r\n", 5);
        QVERIFY(p.fedOk);
        QCOMPARE(p.headers, (QList<std::pair<QByteArray, QByteArray>>{
                                {"Server", "cam/1"}, {"X-Long", "a b"}, {"Server", "two"}, {"Content-Length", "0"}}));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Truncated inputs are well formed so far, so only the close can reject them.
        QTest::addColumn<bool>("failsWhileFeeding"); // else only the close shows it
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << true;
        QTest::newRow("status cut short") << QByteArray("HTTP/1.1 2") << false;
        QTest::newRow("status not digits") << QByteArray("HTTP/1.1 2x0 OK\r\n") << true;
        QTest::newRow("status glued to reason") << QByteArray("HTTP/1.1 200OK\r\n") << true;
        QTest::newRow("header without colon") << QByteArray("HTTP/1.1 200 OK\r\nnonsense\r\n") << true;
        QTest::newRow("space in header name") << QByteArray("HTTP/1.1 200 OK\r\nBad Name: x\r\n") << true;
        QTest::newRow("fold without a field") << QByteArray("HTTP/1.1 200 OK\r\n folded\r\n") << true;
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << true;
        // "-1" is rejected as a length rather than read as a number.
        QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << true;
        QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << false;
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << true;
        QTest::newRow("huge chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n") << true;
        // The chunk size says 1 but two bytes follow, so the byte after the chunk is not the CR LF
        // that must end it.
        QTest::newRow("chunk without its CR LF") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << true;
        QTest::newRow("chunked cut short") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab") << false;
        QTest::newRow("headers cut short") << QByteArray("HTTP/1.1 200 OK\r\nServer: x\r\n") << false;
    }

    void malformed()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, failsWhileFeeding);
        const Parsed p = parse(input, 4);
        QCOMPARE(!p.fedOk, failsWhileFeeding);
        // Every malformed input also fails at close and leaves an error message, whether or not
        // feeding already failed.
        QVERIFY(!p.closedOk);
        QVERIFY(!p.error.isEmpty());
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("input");
        const QByteArray status = "HTTP/1.1 200 OK\r\n";
        // 257 fields, one more than withinLimits accepts.
        QTest::newRow("too many headers") << status + repeated("X: y\r\n", 257);
        // A single line of 20000 bytes with no line end, so the limit must act on a line that is
        // still open.
        QTest::newRow("header line too long") << status + "Server: " + QByteArray(20000, 's');
        QTest::newRow("status line too long") << "HTTP/1.1 200 " + QByteArray(20000, 'r');
        // 70 lines of about 1 KB each: every line is short and the count is under 257, so only a
        // cap on the whole header section can stop it.
        QTest::newRow("header section too large") << status + repeated("X-Pad: " + QByteArray(1000, 'p') + "\r\n", 70);
        QTest::newRow("endless interim responses") << repeated("HTTP/1.1 100 Continue\r\n\r\n", 20);
        // Oversized trailer fields after the final zero-size chunk.
        QTest::newRow("trailers too large")
            << status + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + repeated("T: " + QByteArray(1000, 't') + "\r\n", 70);
        QTest::newRow("chunk size line too long")
            << status + "Transfer-Encoding: chunked\r\n\r\n1;" + QByteArray(20000, 'e');
    }

    void limits()
    {
        QFETCH(QByteArray, input);
        // Fed in 1000-byte slices: each limit must trip while feeding, not wait for the close.
        const Parsed p = parse(input, 1000);
        QVERIFY(!p.fedOk);
        QVERIFY(!p.error.isEmpty());
    }

    void withinLimits()
    {
        // Exactly 256 fields are accepted; together with the 257-field case in limits, this pins
        // the count limit.
        const Parsed p = parse("HTTP/1.1 200 OK\r\n" + repeated("X: y\r\n", 256) + "\r\n", 64);
        QVERIFY2(p.fedOk, qPrintable(p.error));
        QCOMPARE(p.headers.size(), 256);
    }
};

QTEST_GUILESS_MAIN(tst_PXHttpResponseParser)
#include "tst_PXHttpResponseParser.moc"
