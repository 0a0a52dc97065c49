#include "protocol/TStateFirstScheduler.h"

#include "model/TUpsInfo.h"
#include "protocol/TMModbus.h"
#include "support/BusFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr qint64 kSecond = 1000;

// A bus in virtual time: each request takes the line time of its kind, a
// silent unit the reply time-out. Link supervision as the engine runs it:
// a valid reply makes the unit online, the tenth unanswered request in a
// row makes it lost.
struct LineSim : BusFixture {
    const TProtocolTraits &Traits;
    TStateFirstScheduler Scheduler;
    std::uint8_t PollSteps;
    std::set<int> Silent;
    qint64 NowMs = 0;
    // When each (address, step) was last asked and answered, and the
    // longest time between two answers.
    std::map<std::pair<int, int>, qint64> LastRead;
    std::map<std::pair<int, int>, qint64> LongestGap;
    std::vector<TStateFirstScheduler::TPlan> Sent;
    std::map<TRequestKind, qint64> LineMs;

    explicit LineSim(quint8 protocol, int units, std::uint8_t pollSteps = 4)
        : Traits(*ProtocolTraits(protocol))
        , Scheduler(Context, Traits)
        , PollSteps(pollSteps)
    {
        for (int addr = 1; addr <= units; ++addr) {
            TDeviceNode node{};
            node.Addr = static_cast<std::uint8_t>(addr);
            DeviceList.AddDevice(node);
        }
    }

    static qint64 CostMs(TRequestKind kind)
    {
        switch (kind) {
        case TRequestKind::State: return 45;
        case TRequestKind::Parameters: return 80;
        default: return 55;
        }
    }

    // Runs the bus until untilMs.
    void RunUntil(qint64 untilMs)
    {
        while (NowMs < untilMs) {
            const auto plan = Scheduler.Plan(NowMs, PollSteps);
            if (!plan) {
                NowMs += 100; // the engine's tick looks again
                continue;
            }
            Sent.push_back(*plan);
            TUpsInfo &rec = UpsInfo[plan->Addr];
            const bool answered = Silent.count(plan->Addr) == 0;
            const qint64 cost = answered ? CostMs(plan->Kind) : 510;
            NowMs += cost;
            LineMs[plan->Kind] += cost;
            if (answered) {
                rec.LinkState = kLinkOnline;
                rec.NoReplyCnt = 0;
                const auto key = std::make_pair(int(plan->Addr), int(plan->Step));
                if (LastRead.count(key))
                    LongestGap[key] = std::max(LongestGap[key], NowMs - LastRead[key]);
                LastRead[key] = NowMs;
            } else if (++rec.NoReplyCnt >= 10) {
                rec.LinkState = kLinkLost;
            } else if (rec.NoReplyCnt > 3 && rec.LinkState == kLinkOnline) {
                rec.LinkState = kLinkError;
            }
            Scheduler.PlanEnded(*plan, answered, NowMs);
        }
    }

    // The longest gap between two reads of `step` over the answering units
    // since LongestGap was last cleared, the time since the last read included.
    qint64 WorstGap(int step) const
    {
        qint64 worst = 0;
        for (int position = 1; position <= DeviceList.Count(); ++position) {
            const int addr = DeviceList.At(position)->Addr;
            if (Silent.count(addr))
                continue;
            const auto key = std::make_pair(addr, step);
            const auto gap = LongestGap.find(key);
            const auto last = LastRead.find(key);
            if (gap == LongestGap.end() || last == LastRead.end())
                return std::numeric_limits<qint64>::max();
            worst = std::max(worst, std::max(gap->second, NowMs - last->second));
        }
        return worst;
    }

    std::vector<TStateFirstScheduler::TPlan> SentSince(std::size_t from) const
    {
        return {Sent.begin() + static_cast<std::ptrdiff_t>(from), Sent.end()};
    }
};

constexpr quint8 kYdt = 0;
constexpr quint8 kModbus = 2;

TEST(TStateFirstSchedulerTest, LongListKeepsTheStateSweepWithinItsPeriodAndTheMeasurementsComingRound)
{
    // 252 units at the line times of 9600 baud. With 25 of them dead their
    // probes take four tenths of the line, and the measurements only get
    // their tenth.
    const struct {
        int silent;
        qint64 worstStateMs;
        qint64 worstMeasurementMs;
    } cases[] = {{2, 20 * kSecond, 90 * kSecond}, {25, 22 * kSecond, 300 * kSecond}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.silent);
        LineSim sim(kModbus, 252);
        for (int addr = 252; addr > 252 - c.silent; --addr)
            sim.Silent.insert(addr);
        sim.RunUntil(600 * kSecond);
        // From here on: every unit came online and had its parameters read.
        sim.LongestGap.clear();
        sim.LineMs.clear();
        sim.RunUntil(1200 * kSecond);
        EXPECT_LE(sim.WorstGap(3), c.worstStateMs) << "state and alarms";
        EXPECT_LE(sim.WorstGap(1), c.worstMeasurementMs) << "30001 block";
        EXPECT_LE(sim.WorstGap(2), c.worstMeasurementMs) << "30021 block";
        EXPECT_GT(sim.Scheduler.LastStateSweepMs(), 0);
        EXPECT_LE(sim.Scheduler.LastStateSweepMs(), c.worstStateMs);
        double total = 0;
        for (const auto &[kind, ms] : sim.LineMs)
            total += ms;
        EXPECT_GE(sim.LineMs[TRequestKind::Measurement] / total, 0.095);
    }
}

TEST(TStateFirstSchedulerTest, StateSweepGoesInDeviceListOrderAndSkipsLostUnits)
{
    LineSim sim(kModbus, 0);
    sim.AddDevices({7, 3, 9, 5});
    sim.Silent.insert(9);
    sim.RunUntil(60 * kSecond);
    std::vector<int> states;
    for (const auto &plan : sim.SentSince(sim.Sent.size() - 200))
        if (plan.Kind == TRequestKind::State)
            states.push_back(plan.Addr);
    ASSERT_GE(states.size(), 6u);
    // From the start of a sweep on: the answering units in list order.
    const auto start = std::find(states.begin(), states.end(), 7);
    ASSERT_GE(std::distance(start, states.end()), 6);
    EXPECT_EQ(std::vector<int>(start, start + 6), (std::vector<int>{7, 3, 5, 7, 3, 5}));
    EXPECT_EQ(sim.UpsInfo[9].LinkState, kLinkLost);
}

TEST(TStateFirstSchedulerTest, LostUnitIsProbedOnceEveryLostProbeAndComesBackWithItsStateAtOnce)
{
    LineSim sim(kModbus, 4);
    sim.Scheduler.SetPeriods({20, 3600, 30});
    sim.Silent.insert(2);
    sim.RunUntil(20 * kSecond);
    ASSERT_EQ(sim.UpsInfo[2].LinkState, kLinkLost);
    const std::size_t from = sim.Sent.size();
    const qint64 fromMs = sim.NowMs;
    sim.RunUntil(fromMs + 300 * kSecond);
    int probes = 0;
    for (const auto &plan : sim.SentSince(from)) {
        if (plan.Addr == 2) {
            EXPECT_EQ(plan.Kind, TRequestKind::Probe);
            EXPECT_EQ(plan.Step, sim.Traits.LostStep);
            ++probes;
        }
    }
    EXPECT_GE(probes, 9);
    EXPECT_LE(probes, 11);

    // It answers again: its first reply brings its state next.
    sim.Silent.clear();
    const std::size_t back = sim.Sent.size();
    sim.RunUntil(sim.NowMs + 31 * kSecond);
    const auto sent = sim.SentSince(back);
    const auto probe = std::find_if(sent.begin(), sent.end(), [](const auto &p) { return p.Addr == 2; });
    ASSERT_NE(probe, sent.end());
    ASSERT_NE(probe + 1, sent.end());
    EXPECT_EQ(*(probe + 1), (TStateFirstScheduler::TPlan{2, 3, TRequestKind::State}));
    EXPECT_EQ(sim.UpsInfo[2].LinkState, kLinkOnline);
}

// A tenth of a full bus dead: their probes, each a whole reply time-out,
// must not take the line from the units that answer. Each dead unit is
// still asked now and then, less often than LostProbe if need be.
TEST(TStateFirstSchedulerTest, ManyLostUnitsTakeAtMostAFifthOfTheLineAndAreStillProbed)
{
    LineSim sim(kModbus, 252);
    sim.Scheduler.SetPeriods({20, 3600, 30});
    for (int addr = 10; addr <= 250; addr += 10)
        sim.Silent.insert(addr); // 25 units
    sim.RunUntil(120 * kSecond);
    sim.LineMs.clear();
    sim.LongestGap.clear();
    const std::size_t from = sim.Sent.size();
    sim.RunUntil(600 * kSecond);

    double total = 0;
    for (const auto &[kind, ms] : sim.LineMs)
        total += double(ms);
    const double probes = sim.LineMs[TRequestKind::Probe] / total;
    EXPECT_LE(probes, TStateFirstScheduler::kMaxProbeShare + 0.02);
    std::map<int, std::vector<qint64>> probedAt;
    qint64 at = 0;
    for (const auto &plan : sim.SentSince(from)) {
        if (plan.Kind == TRequestKind::Probe)
            probedAt[plan.Addr].push_back(at);
        ++at;
    }
    for (const int addr : sim.Silent)
        EXPECT_GE(probedAt[addr].size(), 4u) << "unit " << addr << " in 480 s";
    // What the probes leave goes to the answering units' measurements.
    const double measured = (sim.LineMs[TRequestKind::Measurement] + sim.LineMs[TRequestKind::Parameters]) / total;
    EXPECT_GE(measured, 0.2) << "probes " << probes;
    // Every measurement block comes round within four minutes (at a tenth
    // of the line it took over six).
    EXPECT_LT(sim.WorstGap(1), 240 * kSecond) << sim.WorstGap(1) << " ms; measurements " << measured << ", probes " << probes;
}

TEST(TStateFirstSchedulerTest, UnitThatFallsSilentIsLostWithinSecondsAndTheSweepGoesOn)
{
    LineSim sim(kModbus, 252);
    sim.RunUntil(120 * kSecond);
    sim.Silent.insert(100);
    const qint64 silentFrom = sim.NowMs;
    while (sim.UpsInfo[100].LinkState != kLinkLost && sim.NowMs < silentFrom + 120 * kSecond)
        sim.RunUntil(sim.NowMs + 100);
    EXPECT_EQ(sim.UpsInfo[100].LinkState, kLinkLost);
    // Its next state request at most one sweep away, then ten in a row.
    EXPECT_LE(sim.NowMs - silentFrom, 30 * kSecond);
}

TEST(TStateFirstSchedulerTest, ParametersAreReadOnComingOnlineAfterACommandAndEveryParamPeriod)
{
    LineSim sim(kModbus, 3, 5); // the model with the fifth block
    sim.Scheduler.SetPeriods({20, 60, 30});
    sim.RunUntil(10 * kSecond);
    std::map<int, std::vector<qint64>> paramReads;
    for (const auto &plan : sim.Sent)
        if (plan.Kind == TRequestKind::Parameters)
            paramReads[plan.Addr].push_back(plan.Step);
    EXPECT_EQ(paramReads[1], (std::vector<qint64>{4, 5})) << "on coming online, both blocks";

    const std::size_t from = sim.Sent.size();
    sim.RunUntil(55 * kSecond);
    for (const auto &plan : sim.SentSince(from))
        EXPECT_NE(plan.Kind, TRequestKind::Parameters) << "not again within ParamPeriod";
    sim.RunUntil(75 * kSecond);
    int again = 0;
    for (const auto &plan : sim.SentSince(from))
        again += plan.Kind == TRequestKind::Parameters && plan.Addr == 2 && plan.Step == 4;
    EXPECT_EQ(again, 1) << "once more after ParamPeriod";

    // A command to unit 3: its parameters are the next requests.
    sim.Scheduler.CommandEnded(3, sim.NowMs);
    const auto next = sim.Scheduler.Plan(sim.NowMs, 5);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, (TStateFirstScheduler::TPlan{3, 4, TRequestKind::Parameters}));
}

TEST(TStateFirstSchedulerTest, MeasurementsKeepAtLeastATenthOfTheLineWhenTheStateCannotFitItsPeriod)
{
    LineSim sim(kModbus, 252);
    sim.Scheduler.SetPeriods({2, 3600, 30}); // far shorter than a sweep of 252 units
    sim.RunUntil(120 * kSecond);
    sim.LineMs.clear();
    sim.RunUntil(420 * kSecond);
    const double measured = sim.LineMs[TRequestKind::Measurement] + sim.LineMs[TRequestKind::Parameters];
    const double total = measured + sim.LineMs[TRequestKind::State];
    EXPECT_GE(measured / total, 0.09);
    EXPECT_LE(measured / total, 0.2);
}

TEST(TStateFirstSchedulerTest, FewUnitsHaveEverythingComeRoundFaster)
{
    LineSim sim(kModbus, 3);
    sim.RunUntil(30 * kSecond);
    sim.LongestGap.clear();
    sim.RunUntil(60 * kSecond);
    EXPECT_LE(sim.WorstGap(3), 2 * kSecond);
    EXPECT_LE(sim.WorstGap(1), 2 * kSecond);
    EXPECT_LE(sim.WorstGap(2), 2 * kSecond);
}

TEST(TStateFirstSchedulerTest, AsciiStateIsTheAlarmsThenTheStatusOfEachUnit)
{
    LineSim sim(kYdt, 2, 5);
    sim.RunUntil(20 * kSecond);
    std::vector<std::pair<int, int>> states;
    for (const auto &plan : sim.SentSince(sim.Sent.size() - 40))
        if (plan.Kind == TRequestKind::State)
            states.emplace_back(plan.Addr, plan.Step);
    ASSERT_GE(states.size(), 4u);
    const auto start = std::find(states.begin(), states.end(), std::make_pair(1, 3));
    ASSERT_GE(std::distance(start, states.end()), 4);
    using Steps = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Steps(start, start + 4), (Steps{{1, 3}, {1, 2}, {2, 3}, {2, 2}}));
    std::set<int> measured;
    for (const auto &plan : sim.Sent)
        if (plan.Kind == TRequestKind::Measurement)
            measured.insert(plan.Step);
    EXPECT_EQ(measured, (std::set<int>{1, 4, 5}));
}

TEST(TStateFirstSchedulerTest, SearchAndCommandsGoFirst)
{
    BusFixture f;
    f.AddDevices({1, 2});
    f.UpsInfo[1].LinkState = kLinkOnline;
    f.UpsInfo[2].LinkState = kLinkOnline;
    TMModbus modbus(f.Context);
    TStateFirstScheduler scheduler(f.Context, *ProtocolTraits(kModbus));

    f.CmdQueue.Queue(0, 2, 6, 20003, 1);
    TPollRequest request = scheduler.Next(modbus, {}, 0);
    EXPECT_EQ(request.Kind, TRequestKind::Command);
    EXPECT_EQ(HexOf(request.Frame).left(17), "02 06 4E 22 00 00");
    scheduler.Ended(request, true, 40);
    request = scheduler.Next(modbus, {}, 40);
    EXPECT_EQ(request.Kind, TRequestKind::Parameters) << "the parameters right after the command";
    EXPECT_EQ(request.Addr, 2);

    request = scheduler.Next(modbus, {true, 40}, 100);
    EXPECT_EQ(request.Kind, TRequestKind::Search);
    EXPECT_EQ(HexOf(request.Frame), "28 04 75 30 00 0E " + HexOf(request.Frame).right(5));
}

} // namespace
