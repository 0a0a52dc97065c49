#include "protocol/TMModbus.h"
#include "protocol/TPollScheduler.h"
#include "protocol/TRorizuProtocol.h"
#include "protocol/TYdtV31Protocol.h"
#include "support/BusFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The round of the fixed pace and the pace of the bus, without a port: the
// scheduler chooses, the protocol only builds.
struct RoundCase {
    const char *name;
    std::function<std::unique_ptr<TPollProtocol>(const TBusContext &)> make;
    int firstAddr; // where the protocol's round starts
    int visit;     // sub-requests of an answering unit
};

const RoundCase kProtocols[] = {
    {"Modbus", [](const TBusContext &c) { return std::make_unique<TMModbus>(c); }, 0, 4},
    {"YD/T", [](const TBusContext &c) { return std::make_unique<TYdtV31Protocol>(c); }, 1, 5},
    {"ROrizu", [](const TBusContext &c) { return std::make_unique<TRorizuProtocol>(c); }, 1, 5},
};

// (address, step) of each poll request the round chooses.
std::vector<std::pair<int, int>> Choices(BusFixture &f, TPollProtocol &protocol, int requests)
{
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < requests; ++i) {
        const TPollRequest request = f.NextRequest(protocol);
        EXPECT_FALSE(request.Empty());
        seen.emplace_back(request.Addr, f.Round.Step());
    }
    return seen;
}

TEST(TRoundSchedulerTest, AnAnsweringUnitGetsItsVisitALostOneASingleRequest)
{
    for (const RoundCase &c : kProtocols) {
        SCOPED_TRACE(c.name);
        BusFixture f;
        f.AddDevices({2, 3});
        f.UpsInfo[2].LinkState = kLinkOnline;
        std::unique_ptr<TPollProtocol> protocol = c.make(f.Context);

        std::vector<std::pair<int, int>> expected = {{c.firstAddr, 1}};
        for (int step = 1; step <= c.visit; ++step)
            expected.push_back({2, step});
        expected.push_back({3, 1});
        expected.push_back({2, 1});
        EXPECT_EQ(Choices(f, *protocol, static_cast<int>(expected.size())), expected);
    }
}

TEST(TRoundSchedulerTest, ASearchProbeMovesTheRoundToTheProbedUnit)
{
    for (const RoundCase &c : kProtocols) {
        SCOPED_TRACE(c.name);
        BusFixture f;
        f.AddDevices({2, 3});
        f.UpsInfo[2].LinkState = kLinkOnline;
        f.UpsInfo[3].LinkState = kLinkOnline;
        std::unique_ptr<TPollProtocol> protocol = c.make(f.Context);
        Choices(f, *protocol, 3); // the start address, then unit 2's steps 1 and 2

        f.Turn = {true, 3};
        const TPollRequest probe = f.NextRequest(*protocol);
        EXPECT_EQ(probe.Kind, TRequestKind::Search);
        EXPECT_EQ(probe.Addr, 3);
        EXPECT_EQ(f.Round.Step(), 2) << "a probe is no step of the round";

        // The interrupted visit goes on with the unit last addressed.
        f.Turn = {};
        EXPECT_EQ(Choices(f, *protocol, 1), (std::vector<std::pair<int, int>>{{3, 3}}));
    }
}

} // namespace
