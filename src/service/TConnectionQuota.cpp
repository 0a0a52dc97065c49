/*
 * Counts open connections per normalized address, in total and from other hosts than the local
 * one. Check judges a new peer against TLimits, while Add and Remove keep the counts, one pair per
 * connection.
 */
#include "service/TConnectionQuota.h"

QHostAddress TConnectionQuota::Normalized(const QHostAddress &peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

TConnectionQuota::TVerdict TConnectionQuota::Check(const QHostAddress &peer) const
{
    // Total is checked before loopback, so local connections are bounded by it alone. With the
    // defaults, once 28 remote connections are open the next remote one gets RemoteFull, while
    // local ones are admitted up to 32.
    if (FTotal >= FLimits.Total)
        return TVerdict::Full;
    const QHostAddress host = Normalized(peer);
    if (host.isLoopback())
        return TVerdict::Admit;
    if (CountOf(host) >= FLimits.PerAddress)
        return TVerdict::AddressFull;
    if (FRemote >= FLimits.Total - FLimits.LoopbackReserve)
        return TVerdict::RemoteFull;
    return TVerdict::Admit;
}

void TConnectionQuota::Add(const QHostAddress &peer)
{
    const QHostAddress host = Normalized(peer);
    ++FByAddress[host.toString()];
    ++FTotal;
    if (!host.isLoopback())
        ++FRemote;
}

void TConnectionQuota::Remove(const QHostAddress &peer)
{
    const QHostAddress host = Normalized(peer);
    const auto found = FByAddress.find(host.toString());
    // An address that was never added is ignored, so the counts cannot go below zero.
    if (found == FByAddress.end())
        return;
    if (--found->second == 0)
        FByAddress.erase(found);
    --FTotal;
    if (!host.isLoopback())
        --FRemote;
}

int TConnectionQuota::CountOf(const QHostAddress &peer) const
{
    const auto found = FByAddress.find(Normalized(peer).toString());
    return found == FByAddress.end() ? 0 : found->second;
}
