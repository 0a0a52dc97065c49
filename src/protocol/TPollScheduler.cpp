#include "protocol/TPollScheduler.h"

#include "protocol/TPollProtocol.h"

TPollRequest TRoundScheduler::Next(TPollProtocol &protocol, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    return protocol.BuildRequest();
}
