#pragma once

#include <QByteArray>

#include <vector>

// Cuts a stream of Server-Sent Events into messages, as the HTML standard's
// event-stream rules say for the fields this program sends ("event",
// "data"; comments and other fields are skipped). It holds at most one
// message: a line or message longer than the limit is an error, so a peer
// that never ends a line cannot grow the memory.
class TSseParser
{
public:
    struct TMessage {
        QByteArray Event; // "message" when the peer named none
        QByteArray Data;
    };

    explicit TSseParser(qsizetype maxMessageBytes) : FMax(maxMessageBytes) {}

    // Appends what arrived and returns the messages it completed. After an
    // error it returns nothing until Reset.
    std::vector<TMessage> Feed(const QByteArray &bytes);
    bool Failed() const { return FFailed; }
    void Reset();

private:
    void Line(QByteArray line, std::vector<TMessage> &out);

    qsizetype FMax;
    QByteArray FPending; // a line not yet ended
    QByteArray FEvent;
    QByteArray FData;
    bool FHasData = false;
    bool FFailed = false;
};
