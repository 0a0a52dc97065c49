#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

struct TMonitorState;

// Where the control windows' commands go. The windows check the user's
// input and say what to do to the unit at a place of the status table; a
// route takes it to the unit: this computer's command queue, or the orvand
// that owns the unit's bus.
class TControlRoute
{
public:
    virtual ~TControlRoute() = default;

    // Whether commands may go to the unit now, asked after the operator
    // password and before a control window opens. A route may first ask
    // the user for what it needs (a login); false: nothing is to be sent.
    virtual bool Ready(std::uint8_t /*addr*/) { return true; }

    // A battery test of `seconds`; 0 cancels a running one.
    virtual void BatteryTest(std::uint8_t addr, qint64 seconds) = 0;
    virtual void SwitchOutput(std::uint8_t addr, bool on) = 0;
    // The parameter window's write of `value` to `reg`, its row `row`,
    // checked against the unit's present block.
    virtual void WriteParameter(std::uint8_t addr, int row, std::uint32_t reg, std::uint16_t value) = 0;
};

// The route of a monitor that polls its own port: the commands wait in the
// command queue for the engine.
class TQueueControlRoute : public TControlRoute
{
public:
    explicit TQueueControlRoute(TMonitorState &state) : FState(state) {}

    void BatteryTest(std::uint8_t addr, qint64 seconds) override;
    void SwitchOutput(std::uint8_t addr, bool on) override;
    void WriteParameter(std::uint8_t addr, int row, std::uint32_t reg, std::uint16_t value) override;

private:
    TMonitorState &FState;
};

// A route that hands every command to the route set last, so that windows
// made once for the whole run follow the main window from its own port to
// a console's orvand.
class TControlRouteSwitch : public TControlRoute
{
public:
    explicit TControlRouteSwitch(std::unique_ptr<TControlRoute> route) : FRoute(std::move(route)) {}

    void Use(std::unique_ptr<TControlRoute> route) { FRoute = std::move(route); }

    bool Ready(std::uint8_t addr) override { return FRoute->Ready(addr); }
    void BatteryTest(std::uint8_t addr, qint64 seconds) override { FRoute->BatteryTest(addr, seconds); }
    void SwitchOutput(std::uint8_t addr, bool on) override { FRoute->SwitchOutput(addr, on); }
    void WriteParameter(std::uint8_t addr, int row, std::uint32_t reg, std::uint16_t value) override
    {
        FRoute->WriteParameter(addr, row, reg, value);
    }

private:
    std::unique_ptr<TControlRoute> FRoute;
};
