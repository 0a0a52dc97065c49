/*
 * Drives the bus master and keeps its request state in the shared engine state. A timer tick
 * either runs one PollStep (tick pace) or, at bus pace, hands the cycle to TBusPace, whose reply
 * time-out and line-free signals run up to three steps in a row. PollStep waits on a pending
 * request, resends it or gives up, or else has the scheduler and the selected protocol build the
 * next one. Each received block is screened for echoes and stray replies, then decoded, counted
 * and, when valid, applied to the unit's record and event log. At bus pace the valid reply itself
 * ends the request.
 */
#include "protocol/TPollEngine.h"

#include "app/TSettings.h"
#include "log/TDataLog.h"
#include "log/TDataRec.h"
#include "log/TEventLog.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "model/UpsInfoRules.h"
#include "protocol/TCommDebug.h"
#include "protocol/TDiagCounters.h"
#include "protocol/TEngineState.h"
#include "protocol/TMModbus.h"
#include "protocol/TRorizuProtocol.h"
#include "model/TProtocolTraits.h"
#include "protocol/TSearchCursor.h"
#include "protocol/TStateFirstScheduler.h"
#include "protocol/TYdtV31Protocol.h"
#include "serial/ECommsError.h"
#include "serial/LineTiming.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr std::uint8_t kLedOn = 3;
constexpr std::uint8_t kPending = 255;
constexpr std::uint8_t kOn = 255;
// MaxSend of a request transmitted once (MaxSend counts the give-up too).
constexpr std::uint8_t kOneSend = 2;

} // namespace

TPollEngine::TPollEngine(const TBusContext &context, TSettings &settings, TEventLog &eventLog,
                         TDataLog &dataLog, TDiagCounters &diagCounters, TClock clock,
                         QObject *parent)
    : QObject(parent)
    , FContext(context)
    , FSettings(settings)
    , FEventLog(eventLog)
    , FDataLogTimer(dataLog, context.DeviceList, context.UpsInfo)
    , FDiagCounters(diagCounters)
    , FClock(std::move(clock))
    , FPort([this](QByteArrayView block) { return CompleteReplyLength(block); })
    , FLineClock(LineClockMs)
{
    FContext.Engine.ManualSendMode = 0;
    FContext.Engine.SearchMode = 0;
    // The round scheduler always exists; Scheduler() falls back to it whenever state-first polling
    // is off.
    FRound = std::make_unique<TRoundScheduler>(FContext.DeviceList, FContext.UpsInfo);
    // Slots are picked by each protocol's Codec in SelectedProtocol.
    InstallProtocol(YdtV31Slot, std::make_unique<TYdtV31Protocol>(FContext));
    InstallProtocol(RorizuSlot, std::make_unique<TRorizuProtocol>(FContext));
    InstallProtocol(ModbusSlot, std::make_unique<TMModbus>(FContext));

    FTimer1.setInterval(kTimerInterval);
    connect(&FTimer1, &QTimer::timeout, this, &TPollEngine::Timer1Timer);
    // The time the block began is passed on, so the reply screen can compare it with the send
    // stamp.
    connect(&FPort, &TBusPort::received, this, [this](const QByteArray &block, qint64 startedMs) {
        Comm1ReceiveData(reinterpret_cast<const std::uint8_t *>(block.constData()),
                         static_cast<int>(block.size()), startedMs);
    });
    connect(&FPort, &TBusPort::receiveStarted, this, &TPollEngine::ReplyStarted);
    connect(&FPort, &TBusPort::lost, this, &TPollEngine::OnPortLost);
    connect(&FPort, &TBusPort::stateChanged, this, &TPollEngine::portStateChanged);
    // A frame the transport itself rejects counts only as a stray reply here, not also as an
    // invalid block the way CountStrayReply counts it.
    connect(&FPort, &TBusPort::strayFrame, this, [this] { ++FContext.Debug.StrayReplyCnt; });
    connect(&FPort, &TBusPort::frameEnvelope, &FTrace, &TBusTrace::frameEnvelope);
    connect(&FPort, &TBusPort::linkStatusChanged, this, &TPollEngine::linkStatusChanged);
    connect(&FPace, &TBusPace::replyTimedOut, this, &TPollEngine::ReplyTimedOut);
    connect(&FPace, &TBusPace::lineFree, this, &TPollEngine::StepAtBusPace);
}

TPollEngine::~TPollEngine()
{
    // Shutdown sets its own guard, so an earlier explicit Shutdown makes this a no-op.
    if (FStarted)
        Shutdown();
}

void TPollEngine::Start()
{
    // Set first, so the destructor still shuts down when opening the port fails below.
    FStarted = true;
    FEventLog.LogSoftwareEvent(0);
    // The timer runs even if the port fails to open; ticks then skip polling but still refresh the
    // trace and the data log.
    FTimer1.start();
    try {
        OpenPort();
    } catch (const ECommsError &error) {
        // Only ECommsError is turned into a signal; any other exception leaves Start.
        emit portOpenFailed(QString::fromUtf8(error.what()));
    }
}

void TPollEngine::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = true;
    // Errors on the way out are of no use to anyone.
    try {
        FEventLog.LogSoftwareEvent(1);
    } catch (...) {
    }
    FTimer1.stop();
    FPace.Stop();
    // The transport is closed directly, so no stateChanged is emitted during shutdown.
    FPort.Transport().Close();
}

void TPollEngine::OpenPort()
{
    ClosePort();
    FScreen.NewLine(); // another adapter may not echo
    // May throw ECommsError to the caller; Start catches it.
    FPort.Open(FSettings.PortInfo);
}

void TPollEngine::ClosePort()
{
    // The pace is stopped first, so no reply time-out or line-free signal steps the engine on a
    // closed port.
    FPace.Stop();
    FPort.Close();
}

bool TPollEngine::PortOpened() const
{
    return FPort.IsOpen();
}

void TPollEngine::OnPortLost()
{
    // Polling stays off until the user opens the port again. Every unit is
    // out of reach with it, and says so where notifications listen.
    FPace.Stop();
    const TDeviceList &devices = FContext.DeviceList;
    // Positions count from 1, and records whose Addr is 0 are skipped.
    for (int position = 1; position <= devices.Count(); ++position)
        if (TUpsInfo *rec = RecordOf(devices.At(position)->Addr); rec && rec->Addr != 0)
            LoseLink(*rec, FEventLog);
}

void TPollEngine::InstallProtocol(TProtocolSlot slot, std::unique_ptr<TPollProtocol> protocol)
{
    // at() throws for a slot beyond the array.
    FProtocols.at(slot) = std::move(protocol);
}

TPollProtocol *TPollEngine::SelectedProtocol() const
{
    const TProtocolTraits *traits = ProtocolTraits(FSettings.PortInfo.Protocol);
    // Null for a protocol number with no traits; PollStep then builds nothing and received blocks
    // are not decoded.
    return traits ? FProtocols.at(traits->Codec).get() : nullptr;
}

TPollScheduler &TPollEngine::Scheduler()
{
    const TPortInfo &port = FSettings.PortInfo;
    const TProtocolTraits *traits = ProtocolTraits(port.Protocol);
    // Turning state-first off drops that scheduler, so NoteRoundBoundary goes back to treating
    // each round as a state sweep.
    if (!port.StateFirst() || traits == nullptr) {
        FStateFirst.reset();
        return *FRound;
    }
    // Rebuilt only when the protocol changes, since the scheduler is made from that protocol's
    // traits.
    if (!FStateFirst || port.Protocol != FStateFirstProtocol) {
        FStateFirstProtocol = port.Protocol;
        FStateFirst = std::make_unique<TStateFirstScheduler>(FContext, *traits);
    }
    // Periods are applied on every call, so changed settings take effect at the next request.
    FStateFirst->SetPeriods({port.StatePeriod, port.ParamPeriod, port.LostProbe});
    return *FStateFirst;
}

TUpsInfo *TPollEngine::RecordOf(int addr) const
{
    return FContext.UpsInfo.Find(addr);
}

void TPollEngine::Timer1Timer()
{
    FDiagCounters[TDiagCounters::EngineInterval] = kTimerInterval;
    FDiagCounters[TDiagCounters::EngineTicks] += 1;
    if (PortOpened()) {
        // At tick pace, any pace still running is stopped, so only the tick steps the engine.
        if (!PacedByBus()) {
            FPace.Stop();
            PollStep();
        } else if (FPace.Idle()) {
            // Nothing under way (just opened, nothing to send last time, or
            // the pace just chosen): the cycle starts again from here.
            StepAtBusPace();
        }
    }
    if (FTrace.Visible)
        emit FTrace.refreshDue();
    // The data log is ticked whether or not the port is open.
    FDataLogTimer.Tick(FClock(), FSettings.RecInterval);
    emit timerStepDone();
}

void TPollEngine::PollStep()
{
    TEngineState &engine = FContext.Engine;
    // PollStepCode ends up holding the last branch taken, for display.
    engine.PollStepCode = StepStarted;

    if (engine.ReqPending != 0) {
        if (engine.WaitTicks > 0) {
            --engine.WaitTicks;
            engine.PollStepCode = StepWaiting;
            return;
        }
        engine.PollStepCode = StepWaitOver;
        ++engine.SendCount;
        // MaxSend counts the give-up step: with 2, the first step after building sends (SendCount
        // 1) and the next gives up (SendCount 2), while 3 allows two transmissions. A MaxSend of 0
        // or 1 gives up without sending.
        if (engine.SendCount < engine.MaxSend) {
            TransmitRequest();
            return;
        }
        engine.ReqPending = 0;
        // Reported as unanswered; EndRequest ignores a request that was empty or already ended.
        EndRequest(false);
        return;
    }

    engine.PollStepCode = StepIdle;
    engine.SendCount = 0;
    engine.WaitTicks = 0;
    engine.TxLen = 0;
    // In manual mode nothing is built; the Trace window sends frames itself through
    // SendManualFrame.
    if (engine.ManualSendMode != 0)
        return;

    TPollTurn turn;
    if (FSearchCursor && FSearchCursor->Searching()) {
        engine.PollStepCode = StepBuildProbe;
        engine.SearchAddr = FSearchCursor->NextSearchAddr();
        // Asking for the next address can end the search; this step then builds nothing, and the
        // next step polls normally.
        if (!FSearchCursor->Searching()) {
            engine.SearchMode = 0;
            engine.PollStepCode = StepSearchEnded;
            return;
        }
        engine.SearchMode = kOn;
        turn.Search = true;
        turn.SearchAddr = engine.SearchAddr;
    } else {
        engine.SearchMode = 0;
        engine.PollStepCode = StepBuildPoll;
    }

    if (TPollProtocol *protocol = SelectedProtocol()) {
        // Whatever the protocol was waiting for, it now waits for the reply
        // to this request, which has not been sent yet.
        FScreen.RequestBuilt();
        FCurrent = Scheduler().Next(*protocol, turn, FLineClock());
        // An empty request counts as already ended, so the scheduler never hears of it through
        // EndRequest.
        FCurrentEnded = FCurrent.Empty();
        // Checked after Next, which may have begun a new round.
        NoteRoundBoundary();
        // A frame longer than the 256-byte buffer is cut to 256 bytes.
        engine.TxLen = std::clamp(static_cast<int>(FCurrent.Frame.size()), 0, TEngineState::TxBufSize);
        std::memcpy(engine.TxBuf.data(), FCurrent.Frame.constData(), static_cast<std::size_t>(engine.TxLen));
        engine.PollAddr = static_cast<std::uint8_t>(protocol->CurrentAddress());
    }
    // A request that was built is not sent here; the next PollStep sends it, one tick later at
    // tick pace or in the same StepAtBusPace loop at bus pace.
    if (engine.TxLen > 0) {
        engine.PollStepCode = StepBuilt;
        engine.ReqPending = kPending;
        // Taken when the request is built, so a settings change affects only later requests.
        engine.MaxSend = FSettings.PortInfo.MaxReSend;
        // A unit whose link is lost gets one request a probe: sent again,
        // it would only hold the line for another time-out.
        if (FCurrent.Kind == TRequestKind::Probe)
            engine.MaxSend = std::min<std::uint8_t>(engine.MaxSend, kOneSend);
    }
}

void TPollEngine::TransmitRequest()
{
    TEngineState &engine = FContext.Engine;
    SendFrame(engine.TxBuf.data(), engine.TxLen);
    // At the pace of the bus the reply, not the tick, ends the wait.
    engine.WaitTicks = PacedByBus() ? 0 : kWaitTicks;
    // Counted against the record of the address the request was built for, if the table has one.
    if (TUpsInfo *rec = RecordOf(engine.PollAddr))
        CountTransmission(*rec, FEventLog);
    if (PacedByBus()) {
        const int waitMs = ReplyWaitMs();
        // The deadline is kept, so a reply start or a rejected block can keep the original wait
        // instead of restarting it.
        FReplyDeadlineMs = FLineClock() + waitMs;
        FPace.AwaitReply(waitMs);
    }
}

void TPollEngine::Comm1ReceiveData(const std::uint8_t *buffer, int length)
{
    // Without a start time, the block is stamped with the current line clock.
    Comm1ReceiveData(buffer, length, FLineClock());
}

void TPollEngine::Comm1ReceiveData(const std::uint8_t *buffer, int length, qint64 startedMs)
{
    TEngineState &engine = FContext.Engine;
    TCommDebug &counters = FContext.Debug;
    counters.CountBlock();
    engine.RxLed = kLedOn;

    // Blocks over 400 bytes are cut to the receive buffer; the trace and the decoder see only the
    // copy.
    length = std::clamp(length, 0, TEngineState::RxBufSize);
    if (length > 0)
        std::memcpy(engine.RxBuf.data(), buffer, static_cast<std::size_t>(length));
    emit FTrace.frameReceived(QByteArray(reinterpret_cast<const char *>(engine.RxBuf.data()), length));

    // The reply is credited to the address of the request in flight, whatever address the block
    // carries.
    const std::uint8_t addr = engine.PollAddr;
    TUpsInfo *rec = RecordOf(addr);
    const TReplyScreen::TVerdict verdict = FScreen.Screen(engine.RxBuf.data(), length, startedMs);
    if (FScreen.EchoDropped())
        counters.CountEcho();
    if (verdict == TReplyScreen::TVerdict::Stray) {
        counters.CountStrayReply();
        if (rec)
            CountReceive(*rec);
    }
    // Echoes, stray blocks and other non-decode verdicts never reach the protocol; a stray block
    // has been counted against the record above, so this early return counts it only once.
    if (verdict != TReplyScreen::TVerdict::Decode) {
        if (PacedByBus())
            AfterBlockAtBusPace(false);
        return;
    }

    TPollProtocol *protocol = SelectedProtocol();
    const bool valid = protocol && protocol->DecodeReply(engine.RxBuf.data(), length);

    // A block that is the request itself and fails decoding counts as an echo, not as an invalid
    // reply.
    if (!valid && FScreen.RejectedBlockWasEcho(QByteArrayView(engine.RxBuf.data(), length))) {
        counters.CountEcho(); // exactly the request, and no reply to it: the line echoes
    } else if (!valid) {
        counters.CountInvalid();
    } else {
        counters.CountValid();
        if (rec) {
            // Wall-clock epoch time, unlike the line clock used for the pace.
            rec->LastReplyMs = QDateTime::currentMSecsSinceEpoch();
            // Only a non-empty State request refreshes the state time.
            if (FCurrent.Kind == TRequestKind::State && !FCurrent.Empty())
                rec->StateReadMs = rec->LastReplyMs;
            NoteValidReply(*rec, FEventLog);
            CheckStateChange(*rec, FEventLog);
            CompareAlarms(*rec, FEventLog);
            if (FCurrent.Kind == TRequestKind::Search && FSearchCursor)
                FSearchCursor->AddressFound(addr);
        }
    }
    // Every decoded block, valid or not, is counted against the record.
    if (rec)
        CountReceive(*rec);
    if (PacedByBus())
        AfterBlockAtBusPace(valid);
}

void TPollEngine::SendFrame(const std::uint8_t *data, int length)
{
    length = std::clamp(length, 0, TEngineState::TxBufSize);
    const QByteArray frame(reinterpret_cast<const char *>(data), length);
    // Stamped before it leaves, so that no byte of its reply is older.
    FScreen.Sent(frame, FLineClock());
    FPort.Transport().SendData(frame);
    FContext.Engine.TxLed = kLedOn;
    emit FTrace.frameSent(frame);
    // Counted after the send, including manual frames.
    FContext.Debug.CountSent();
}

void TPollEngine::SetManualSend(bool on)
{
    FContext.Engine.ManualSendMode = on ? kOn : 0;
}

bool TPollEngine::ManualSend() const
{
    return FContext.Engine.ManualSendMode != 0;
}

bool TPollEngine::SendManualFrame(const QByteArray &frame)
{
    TEngineState &engine = FContext.Engine;
    // Frames over 256 bytes are refused. The frame is not marked pending, so the engine neither
    // waits for its reply nor resends it.
    if (frame.size() > TEngineState::TxBufSize)
        return false;
    if (!frame.isEmpty())
        std::memcpy(engine.TxBuf.data(), frame.constData(), static_cast<std::size_t>(frame.size()));
    engine.TxLen = static_cast<std::int32_t>(frame.size());
    SendFrame(engine.TxBuf.data(), engine.TxLen);
    return true;
}

void TPollEngine::NoteRoundBoundary()
{
    const quint32 rounds = FContext.DeviceList.RoundsBegun();
    // RoundsBegun only grows, so a change means at least one new round started since the last
    // request was built.
    if (rounds == FRoundsSeen)
        return;
    FRoundsSeen = rounds;
    // The first boundary only starts the clock: what came before it was no
    // full round.
    if (FRoundClock.isValid())
        FContext.Engine.LastRoundMs = FRoundClock.restart();
    else
        FRoundClock.start();
    // Every round reads every unit's state once: a round is a state sweep.
    if (!FStateFirst)
        FContext.Engine.LastStateSweepMs = FContext.Engine.LastRoundMs;
}

void TPollEngine::EndRequest(bool answered)
{
    // A request ends once, whether by giving up in PollStep or by a valid reply at bus pace.
    if (FCurrentEnded)
        return;
    FCurrentEnded = true;
    // Scheduler() is evaluated again here, so a settings change during the request reports the end
    // to the scheduler now selected.
    Scheduler().Ended(FCurrent, answered, FLineClock());
    if (FStateFirst)
        FContext.Engine.LastStateSweepMs = FStateFirst->LastStateSweepMs();
}

bool TPollEngine::PacedByBus() const
{
    return FSettings.PortInfo.PacedByBus();
}

void TPollEngine::StepAtBusPace()
{
    if (!PortOpened() || !PacedByBus())
        return;
    // Pending pace timers are cleared before stepping; TransmitRequest sets a new wait if a
    // request goes out.
    FPace.Stop();
    TEngineState &engine = FContext.Engine;
    // After a wait that ran out: one step resends or gives up, one builds
    // the next request, one sends it.
    for (int step = 0; step < 3 && !FPace.AwaitingReply(); ++step) {
        const bool wasPending = engine.ReqPending != 0;
        PollStep();
        // An idle step that built nothing leaves the engine quiet until the next tick finds the
        // pace idle.
        if (!wasPending && engine.ReqPending == 0)
            return; // nothing to send: the next tick looks again
    }
}

void TPollEngine::ReplyTimedOut()
{
    // The pending request is resent or given up by the first step of StepAtBusPace.
    StepAtBusPace();
}

void TPollEngine::ReplyStarted()
{
    // Its end comes with the block: the frame completes, the line falls
    // silent, or the block reaches its size limit.
    if (PacedByBus())
        FPace.ExtendReplyWait(std::max(ReplyBlockBoundMs(), static_cast<int>(FReplyDeadlineMs - FLineClock())));
}

void TPollEngine::AfterBlockAtBusPace(bool validReply)
{
    TEngineState &engine = FContext.Engine;
    // A valid block only ends a request still pending; one arriving after it ended changes nothing
    // here.
    if (validReply && engine.ReqPending != 0) {
        engine.ReqPending = 0;
        EndRequest(true);
        // Answered once: what arrives before the next request answers nothing.
        FScreen.Answered();
        FPace.StopAwaitingReply();
        // The line-free signal after the inter-frame gap runs StepAtBusPace, which builds and
        // sends the next request.
        FPace.FreeLineAfter(LineGapMs());
    } else if (FPace.AwaitingReply()) {
        // Garbage, a damaged frame or another request's reply: it may have
        // been some other unit's, and the reply asked for may still come.
        // The wait goes on to its time-out, which sends the request again.
        FPace.AwaitReply(std::max(LineGapMs(), static_cast<int>(FReplyDeadlineMs - FLineClock())));
    } else if (FPace.FreeingLine()) {
        FPace.FreeLineAfter(LineGapMs()); // the line was busy again
    }
}

int TPollEngine::CompleteReplyLength(QByteArrayView block) const
{
    const TPollProtocol *protocol = SelectedProtocol();
    // At tick pace the transport gets no frame length from the protocol.
    if (!PacedByBus() || protocol == nullptr)
        return TPollProtocol::kNotAFrame;
    // The screen passes on the part of the block left after its own checks, and the protocol
    // measures the frame in it.
    return FScreen.FrameEnd(block, [protocol](QByteArrayView rest) {
        return protocol->CompleteFrameLength(reinterpret_cast<const std::uint8_t *>(rest.data()),
                                             static_cast<int>(rest.size()));
    });
}

int TPollEngine::PortStopBits() const
{
    // Any transport setting other than two stop bits counts as one.
    return FPort.Transport().StopBits() == TStopBits::_2 ? 2 : 1;
}

int TPollEngine::ReplyWaitMs() const
{
    // A configured time-out outside the allowed range is pulled to its nearest limit.
    const std::int32_t timeout = std::clamp(FSettings.PortInfo.ReplyTimeout, TPortInfo::kMinReplyTimeout,
                                            TPortInfo::kMaxReplyTimeout);
    // The wait runs from the start of sending, so the request's own time on the wire, rounded up
    // to whole ms, is added to the time-out.
    return WholeMsUp(WireTimeMs(FContext.Engine.TxLen, FPort.Transport().BaudRate(), PortStopBits())) + timeout;
}

int TPollEngine::ReplyBlockBoundMs() const
{
    return FPort.Transport().ReadIntervalTimeout()
           + WholeMsUp(WireTimeMs(TEngineState::RxBufSize, FPort.Transport().BaudRate(), PortStopBits()));
}

int TPollEngine::LineGapMs() const
{
    // The inter-frame silence at the current baud rate and stop bits, rounded up to whole ms.
    return WholeMsUp(InterFrameGapMs(FPort.Transport().BaudRate(), PortStopBits()));
}
