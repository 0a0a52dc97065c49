#pragma once

#include <QHostAddress>

#include <map>

// How many connections the HTTP side takes, and from whom: at most Total at
// a time, at most PerAddress from any one address other than the local
// host, and never more than Total - LoopbackReserve from other hosts, so
// that one host cannot take every slot and a local scrape always has room.
// Connections from the local host are bounded by Total only. Pure
// bookkeeping: the caller says what came and what went.
class TConnectionQuota
{
public:
    struct TLimits {
        int Total = 32;
        int PerAddress = 8;
        int LoopbackReserve = 4;
    };

    enum class TVerdict {
        Admit,
        AddressFull, // this address holds PerAddress already
        RemoteFull,  // other hosts hold every slot they may
        Full,        // every slot is taken
    };

    TConnectionQuota() = default;
    explicit TConnectionQuota(const TLimits &limits) : FLimits(limits) {}

    void SetLimits(const TLimits &limits) { FLimits = limits; }
    const TLimits &Limits() const { return FLimits; }

    // Whether a new connection from `peer` may be taken now.
    TVerdict Check(const QHostAddress &peer) const;
    void Add(const QHostAddress &peer);
    void Remove(const QHostAddress &peer);

    int Count() const { return FTotal; }
    int CountOf(const QHostAddress &peer) const;

    // The same host whatever form its address came in (a v4 client of a
    // dual-stack socket arrives as ::ffff:a.b.c.d).
    static QHostAddress Normalized(const QHostAddress &peer);

private:
    TLimits FLimits;
    std::map<QString, int> FByAddress;
    int FTotal = 0;
    int FRemote = 0;
};
