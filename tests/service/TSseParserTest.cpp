/*
 * Tests TSseParser, which turns event-stream bytes into whole messages of an event name and data.
 * Each stream is fed in pieces of 1, 3 and 1000 bytes to show that the result does not depend on
 * where it is cut. A size limit given to the constructor makes the parser fail instead of
 * buffering without end, and Reset makes it usable again.
 */
#include "service/TSseParser.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

namespace {

// Feeds the stream cut into pieces of `chunk` bytes and returns the
// messages as "event=data" lines.
QByteArrayList Parse(const QByteArray &stream, int chunk, TSseParser &parser)
{
    // The parser belongs to the caller, so a line or message split between two Feed calls is
    // joined inside it, and messages come out in stream order.
    QByteArrayList out;
    // mid at the end of the stream returns what is left, so a size that is not a multiple of chunk
    // is fed whole.
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        for (const TSseParser::TMessage &message : parser.Feed(stream.mid(at, chunk)))
            out << message.Event + '=' + message.Data;
    return out;
}

} // namespace

TEST(TSseParser, MessagesComeWholeHoweverTheStreamIsCut)
{
    const struct {
        const char *why;
        QByteArray stream;
        QByteArrayList expected;
    } cases[] = {
        {"two messages", "event: snapshot\ndata: {\"a\":1}\n\nevent: unit\ndata: {}\n\n",
         {"snapshot={\"a\":1}", "unit={}"}},
        {"CRLF line ends", "event: bus\r\ndata: {}\r\n\r\n", {"bus={}"}},
        {"comments and unknown fields are skipped", ": keep-alive\n\nid: 4\nretry: 10\nevent: unit\ndata: x\n\n",
         {"unit=x"}},
        {"data lines join with a line feed", "data: a\ndata: b\n\n", {"message=a\nb"}},
        {"no space after the colon", "event:unit\ndata:x\n\n", {"unit=x"}},
        {"a message not yet ended is held", "event: unit\ndata: x\n", {}},
        {"an event without data is no message", "event: unit\n\n", {}},
    };
    for (const auto &c : cases)
        for (const int chunk : {1, 3, 1000}) {
            // A fresh parser for each piece size, so nothing held from one run leaks into the
            // next.
            TSseParser parser(1024);
            EXPECT_EQ(Parse(c.stream, chunk, parser), c.expected) << c.why << ", pieces of " << chunk;
            EXPECT_FALSE(parser.Failed()) << c.why;
        }
}

// With a limit of 1024: 5000 bytes with no line end, one 2000-byte data line, and 200 data lines
// of 10 bytes that only together pass the limit; each fails the parser and yields no message.
TEST(TSseParser, ALineOrMessageBeyondTheLimitFailsInsteadOfGrowing)
{
    const struct {
        const char *why;
        QByteArray stream;
    } cases[] = {
        {"a line never ended", QByteArray(5000, 'x')},
        {"one long data line", "data: " + QByteArray(2000, 'x') + "\n\n"},
        {"many short data lines", QByteArray("data: 0123456789\n").repeated(200) + "\n"},
    };
    for (const auto &c : cases) {
        TSseParser parser(1024);
        EXPECT_TRUE(Parse(c.stream, 100, parser).isEmpty()) << c.why;
        EXPECT_TRUE(parser.Failed()) << c.why;
        // Reset clears the failure and any held bytes, so the next stream parses normally.
        parser.Reset();
        EXPECT_EQ(Parse("data: ok\n\n", 100, parser), QByteArrayList{"message=ok"}) << c.why;
    }
}
