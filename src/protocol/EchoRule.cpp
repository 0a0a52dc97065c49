/*
 * With an 8-byte request and a 15-byte block beginning with it, the first 8 bytes are dropped.
 */
#include "protocol/EchoRule.h"

int EchoLength(QByteArrayView request, QByteArrayView block, bool lineEchoes)
{
    if (request.isEmpty() || block.size() < request.size() || block.first(request.size()) != request)
        return 0;
    if (block.size() > request.size() || lineEchoes)
        return static_cast<int>(request.size());
    return 0;
}
