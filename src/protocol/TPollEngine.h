#pragma once

#include "log/DateTime.h"
#include "log/TDataLogTimer.h"
#include "protocol/TBusContext.h"
#include "protocol/TBusPace.h"
#include "protocol/TBusPort.h"
#include "protocol/TBusTrace.h"
#include "protocol/TPollProtocol.h"
#include "protocol/TPollRequest.h"
#include "protocol/TPollScheduler.h"
#include "protocol/TReplyScreen.h"
#include "serial/TBusTransport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class TBusTransport;
class TDataLog;
class TEventLog;
class TSearchCursor;
class TStateFirstScheduler;
struct TDiagCounters;
struct TSettings;
struct TUpsInfo;

// The master of the RS485 bus. A 100 ms timer drives the request cycle:
// build a request with the selected protocol, send it on the next tick, wait
// 10 ticks, resend while MaxReSend allows, give up, build the next. Every
// received block is decoded by the same protocol and, when valid, runs the
// link supervision and change detection of the record of PollAddr. What
// goes out next is the scheduler's choice (TPollScheduler), what it is the
// protocol's; the engine sends it and is the only writer of TEngineState.
// It coordinates parts with a duty each: the port and its lifecycle
// (TBusPort), the screen that keeps other requests' replies and echoes
// from the decoder (TReplyScreen), the pace of the bus (TBusPace), the
// watchers of the line (TBusTrace) and the counters (TCommDebug). Its tick
// also runs the data log's timer. Everything runs on the main thread. The
// Trace window is a view on this object.
//
// With PollMode 1 the bus sets the pace instead: the same request cycle
// (PollStep) runs whenever the line is free rather than on the tick. A
// reply is taken as soon as its frame is complete, a valid one ends the
// wait, and the next request goes out after the line's inter-frame
// silence; a request unanswered within ReplyTimeout after it has left the
// line is sent again while MaxReSend allows. An invalid block does not end
// the wait early: on a shared line it may have been another unit's, and the
// reply asked for may still come. The tick only starts the cycle when
// nothing is under way.
//
// With PollMode 2 (state first) the requests go out at the pace of the bus
// as well, but a scheduler of their own chooses them: every answering
// unit's state in each sweep, the measurements in the time between (see
// TStateFirstScheduler).
//
// Under every pace a block that began arriving before the request it would
// answer was sent is no reply to it: it is counted and not decoded.
class TPollEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimerInterval = 100; // ms
    static constexpr std::uint8_t kWaitTicks = 10;

    // Which object serves a Protocol setting (the codec of its traits).
    enum TProtocolSlot { YdtV31Slot = 0, RorizuSlot = 1, ModbusSlot = 2, kProtocolSlots = 3 };

    // PollStepCode values: the branch the last poll step took.
    enum : std::uint8_t {
        StepStarted = 0,
        StepWaiting = 1,
        StepWaitOver = 2,
        StepIdle = 3,
        StepBuildPoll = 4,
        StepBuilt = 5,
        StepBuildProbe = 11,
        StepSearchEnded = 12,
    };

    // Milliseconds on the line clock, which the stamps of received blocks use.
    using TMsClock = std::function<qint64()>;

    TPollEngine(const TBusContext &context, TSettings &settings, TEventLog &eventLog,
                TDataLog &dataLog, TDiagCounters &diagCounters, TClock clock = LocalNow,
                QObject *parent = nullptr);
    ~TPollEngine() override;

    // Logs the program start, starts the poll timer and opens the port.
    // When the port cannot be opened, portOpenFailed carries the reason and
    // the engine idles until a later OpenPort succeeds.
    void Start();
    // Logs the program end, stops the timer and closes the port. Runs once;
    // the destructor calls it when nobody did.
    void Shutdown();

    // Closes the port if open, applies the port settings and opens it.
    // Throws ECommsError when the port cannot be opened. A ComName that names
    // no port opens nothing and raises nothing.
    void OpenPort();
    void ClosePort();
    bool PortOpened() const;

    // One timer tick: diagnostic counters, a poll step while the port is
    // open, the data log's timer.
    void Timer1Timer();
    // One step of the request state machine.
    void PollStep();
    // One received block, as the serial port delivered it; startedMs is
    // when its first byte arrived, on the line clock (now when not given).
    void Comm1ReceiveData(const std::uint8_t *buffer, int length);
    void Comm1ReceiveData(const std::uint8_t *buffer, int length, qint64 startedMs);
    // Hands a frame to the serial port; used by the poll step and by the
    // Trace window's manual send.
    void SendFrame(const std::uint8_t *data, int length);
    // Manual send: while on, the engine builds no request of its own and
    // the Trace window sends what the technician types.
    void SetManualSend(bool on);
    bool ManualSend() const;
    // Sends a typed frame as it stands; false, with nothing sent, for a
    // frame longer than the transmit buffer.
    bool SendManualFrame(const QByteArray &frame);
    // The data log's own timing, run on the engine's tick.
    TDataLogTimer &DataLogTimer() { return FDataLogTimer; }
    const TDataLogTimer &DataLogTimer() const { return FDataLogTimer; }

    // True while PollMode asks for the pace of the bus (bus pace, state first).
    bool PacedByBus() const;
    // What chooses the next request under the current PollMode and Protocol.
    TPollScheduler &Scheduler();
    // The round of the fixed pace and the pace of the bus.
    const TRoundScheduler &Round() const { return *FRound; }
    // The request last built, for the view and the tests.
    const TPollRequest &CurrentRequest() const { return FCurrent; }
    // At the pace of the bus: the line is free. Runs the request cycle on
    // until a request is on the line or there is nothing to send.
    void StepAtBusPace();
    // At the pace of the bus: the request on the line got no reply in time.
    void ReplyTimedOut();
    // The first byte of a block has arrived.
    void ReplyStarted();
    const TBusPace &Pace() const { return FPace; }
    // For tests that set the time of the line themselves.
    void SetLineClock(TMsClock clock) { FLineClock = std::move(clock); }

    // The protocol object for a slot; the engine owns it.
    void InstallProtocol(TProtocolSlot slot, std::unique_ptr<TPollProtocol> protocol);
    // The object the Protocol setting selects; null for an unknown setting.
    TPollProtocol *SelectedProtocol() const;

    // The search window registers its search while it is open; its probes
    // go before everything else while it runs.
    void SetSearchCursor(TSearchCursor *cursor) { FSearchCursor = cursor; }

    // The way to the bus: the serial line or the network link the port
    // setting names (a serial line until a port is opened).
    TBusTransport &Comm1() { return FPort.Transport(); }
    const TBusTransport &Comm1() const { return FPort.Transport(); }
    // Frames and blocks on the line, for the Trace window and the tests.
    TBusTrace &Trace() { return FTrace; }
    const TBusContext &Context() const { return FContext; }
    // What the Trace window shows and clears besides the bus state.
    const TSettings &Settings() const { return FSettings; }
    TDiagCounters &DiagCounters() { return FDiagCounters; }
    const TDiagCounters &DiagCounters() const { return FDiagCounters; }

signals:
    void portStateChanged(bool opened);
    void portOpenFailed(const QString &message);
    // A network link to the bus came up, went down or is being retried.
    void linkStatusChanged(const TLinkStatus &status);
    // Emitted at the end of every tick of the engine's timer: the engine is
    // alive (the service watchdog is fed from it).
    void timerStepDone();

private:
    // The port's device went away: every unit is out of reach with it.
    void OnPortLost();
    // Sends the pending request and starts the wait for its reply.
    void TransmitRequest();
    // What a block that may answer the request on the line does to the
    // cycle at the pace of the bus.
    void AfterBlockAtBusPace(bool validReply);
    // The length of the complete reply frame a block begins with, at the
    // pace of the bus; the fixed pace leaves every block to the silence.
    int CompleteReplyLength(QByteArrayView block) const;
    // The waits of the bus pace, at the port's line settings.
    int ReplyWaitMs() const;
    int ReplyBlockBoundMs() const;
    int LineGapMs() const;
    int PortStopBits() const;
    // Times the poll rounds: called after each request was built.
    void NoteRoundBoundary();
    // The request in flight was answered or given up.
    void EndRequest(bool answered);
    // The record of an address, or null for one beyond the table (a device
    // file can name addresses the table does not have).
    TUpsInfo *RecordOf(int addr) const;

    TBusContext FContext;
    TSettings &FSettings;
    TEventLog &FEventLog;
    TDataLogTimer FDataLogTimer;
    TDiagCounters &FDiagCounters;
    TClock FClock;
    TSearchCursor *FSearchCursor = nullptr;
    TBusTrace FTrace;
    TBusPort FPort;
    TReplyScreen FScreen;
    QTimer FTimer1;
    TBusPace FPace;
    TMsClock FLineClock;
    // When the reply to the request on the line is given up at the latest.
    qint64 FReplyDeadlineMs = 0;
    std::array<std::unique_ptr<TPollProtocol>, kProtocolSlots> FProtocols;
    // The round of the fixed pace and the pace of the bus lives as long as
    // the engine: a change of PollMode or Protocol goes on from where it was.
    std::unique_ptr<TRoundScheduler> FRound;
    std::unique_ptr<TStateFirstScheduler> FStateFirst; // while PollMode asks for it
    quint8 FStateFirstProtocol = 0;
    TPollRequest FCurrent;
    bool FCurrentEnded = true;
    bool FStarted = false;
    bool FShutDown = false;
    quint32 FRoundsSeen = 0;
    QElapsedTimer FRoundClock;
};
