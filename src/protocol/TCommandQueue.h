#pragma once

#include "model/TUpsInfo.h"
#include "protocol/TUpsCommand.h"

#include <array>
#include <cstdint>
#include <optional>

// The commands the control and parameter windows queue for the Modbus
// master, with the values those commands write. By convention the parameter
// windows use slot 0 (and 1 for the second command of a pair), the battery
// test and on/off windows slot 1.
class TCommandQueue {
public:
    static constexpr int kSlots = 10;
    static constexpr std::uint8_t kPending = 255;

    // What became of a queued command.
    enum class TOutcome {
        Waiting,  // in its slot
        Sent,     // on the line, its reply not in yet
        Answered, // the unit gave a valid reply
        Failed,   // the unit gave none before the master moved on, or a
                  // later command took its slot before it was sent
    };
    // How many recent commands are remembered by their ticket.
    static constexpr std::uint32_t kRememberedOutcomes = 64;

    std::array<TUpsCommand, kSlots> Slots{};
    std::int16_t ControlValue = 0; // value of registers 20001 to 20003
    TUpsPara ParaSetValue;         // write image of registers 40002 to 40029

    // Fills a slot and marks it pending; returns the command's ticket.
    std::uint32_t Queue(int slot, std::uint8_t addr, std::uint8_t funcCode, std::uint32_t startReg,
                        std::uint32_t regCount);

    // The lowest pending slot, which is no longer pending afterwards; nothing
    // when no slot waits. The master takes one at every request it builds,
    // so the command taken before, if still unanswered, has failed.
    std::optional<TUpsCommand> TakeNext();

    // The master got a valid reply to the command it took last.
    void NoteAnswered();

    // What became of the command with this ticket; nothing for a ticket
    // never handed out or too old to be remembered.
    std::optional<TOutcome> Outcome(std::uint32_t ticket) const;
    std::uint32_t LastTicket() const { return FLastTicket; }

    bool AnyPending() const;

private:
    void Settle(std::uint32_t ticket, TOutcome outcome);

    std::array<TOutcome, kRememberedOutcomes> FOutcomes{};
    std::uint32_t FLastTicket = 0;
    std::uint32_t FSent = 0; // the ticket of the command on the line; 0 for none
};
