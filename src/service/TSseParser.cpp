/*
 * Splits an incoming byte stream into Server-Sent Events messages. Feed keeps any unfinished tail
 * in FPending and hands each whole line, with a trailing CR removed, to Line. Line collects event
 * and data fields until a blank line completes a message. The size limit covers the unfinished
 * line plus the data gathered so far. Once it trips, every Feed returns nothing until Reset clears
 * all state.
 */
#include "service/TSseParser.h"

std::vector<TSseParser::TMessage> TSseParser::Feed(const QByteArray &bytes)
{
    std::vector<TMessage> out;
    if (FFailed)
        return out;
    FPending += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = FPending.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = FPending.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        Line(std::move(line), out);
        // A failure drops the messages this call had already completed as well.
        if (FFailed)
            return {};
    }
    FPending.remove(0, start);
    if (FPending.size() + FData.size() > FMax) {
        FFailed = true;
        return {};
    }
    return out;
}

void TSseParser::Line(QByteArray line, std::vector<TMessage> &out)
{
    if (line.isEmpty()) { // a blank line ends the message
        if (FHasData)
            out.push_back({FEvent.isEmpty() ? QByteArrayLiteral("message") : FEvent, FData});
        FEvent.clear();
        FData.clear();
        FHasData = false;
        return;
    }
    if (line.startsWith(':'))
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArray field = colon < 0 ? line : line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' '))
        value.remove(0, 1);
    if (field == "event") {
        FEvent = value;
    } else if (field == "data") {
        if (FHasData)
            FData += '\n';
        FData += value;
        FHasData = true;
        if (FData.size() > FMax)
            FFailed = true;
    }
}

void TSseParser::Reset()
{
    FPending.clear();
    FEvent.clear();
    FData.clear();
    FHasData = false;
    FFailed = false;
}
