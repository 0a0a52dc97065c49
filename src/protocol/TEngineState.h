#pragma once

#include <array>
#include <cstdint>

// The request state of the bus master. Only the polling engine writes it;
// the Trace window, the main window's indicators and the metrics read it.
// All of it lives on the main thread.
struct TEngineState {
    static constexpr int TxBufSize = 256;
    static constexpr int RxBufSize = 400;

    std::array<std::uint8_t, TxBufSize> TxBuf{}; // frame being sent
    std::int32_t TxLen = 0;                      // 0 when no frame was built
    std::array<std::uint8_t, RxBufSize> RxBuf{}; // copy of the last received block

    std::uint8_t PollAddr = 0;       // bus address of the request in flight
    std::uint8_t ReqPending = 0;     // 255 while a built request is sent and waited for
    std::uint8_t WaitTicks = 0;      // ticks still to wait after the last transmission
    std::uint8_t SendCount = 0;      // transmissions of the current request so far
    std::uint8_t MaxSend = 0;        // MaxReSend as it was when the request was built
    std::uint8_t SearchMode = 0;     // non-zero while the engine runs the equipment search
    std::uint8_t SearchAddr = 0;     // address probed in search mode
    std::uint8_t ManualSendMode = 0; // 255 while the Trace window sends by hand
    std::uint8_t PollStepCode = 0;   // branch the last poll step took
    std::uint8_t TxLed = 0;          // 3 on each transmission, counted down by the view
    std::uint8_t RxLed = 0;          // 3 on each receive, counted down by the view
    std::int64_t LastRoundMs = -1;   // how long the last full poll round took; -1 until one ended
    std::int64_t LastStateSweepMs = -1; // how long the last sweep of every unit's state took; -1 until one ended
};
