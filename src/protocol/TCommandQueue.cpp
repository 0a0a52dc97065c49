/*
 * Ten command slots feed the Modbus master, and each command is tracked by a ticket. Tickets count
 * up from 1, and their outcomes are kept in a 64-entry ring indexed by ticket modulo 64. Queue
 * fills a slot, TakeNext hands out the lowest pending slot, and NoteAnswered settles the command
 * last taken. A ticket whose ring entry has been reused reads as unknown.
 */
#include "protocol/TCommandQueue.h"

std::uint32_t TCommandQueue::Queue(int slot, std::uint8_t addr, std::uint8_t funcCode,
                                   std::uint32_t startReg, std::uint32_t regCount)
{
    // at() throws for a slot outside 0 to 9.
    TUpsCommand &cmd = Slots.at(static_cast<std::size_t>(slot));
    // A command still waiting in the slot is replaced and never sent.
    if (cmd.Pending != 0)
        Settle(cmd.Ticket, TOutcome::Failed);
    cmd.Addr = addr;
    cmd.FuncCode = funcCode;
    cmd.StartReg = startReg;
    cmd.RegCount = regCount;
    cmd.Pending = kPending;
    // Tickets start at 1, leaving 0 free to mean none in Outcome and FSent.
    cmd.Ticket = ++FLastTicket;
    FOutcomes[cmd.Ticket % kRememberedOutcomes] = TOutcome::Waiting;
    return cmd.Ticket;
}

std::optional<TUpsCommand> TCommandQueue::TakeNext()
{
    // A command still marked Sent got no valid reply before the next request, so it fails here.
    if (FSent != 0 && Outcome(FSent) == TOutcome::Sent)
        Settle(FSent, TOutcome::Failed);
    FSent = 0;
    for (TUpsCommand &cmd : Slots) {
        if (cmd.Pending != 0) {
            cmd.Pending = 0;
            FSent = cmd.Ticket;
            Settle(FSent, TOutcome::Sent);
            return cmd;
        }
    }
    return std::nullopt;
}

void TCommandQueue::NoteAnswered()
{
    if (FSent != 0)
        Settle(FSent, TOutcome::Answered);
}

std::optional<TCommandQueue::TOutcome> TCommandQueue::Outcome(std::uint32_t ticket) const
{
    // With FLastTicket 100, ticket 37 is 63 behind and is remembered, while ticket 36 is 64 behind
    // and shares its ring entry with ticket 100, so it is unknown.
    if (ticket == 0 || ticket > FLastTicket || FLastTicket - ticket >= kRememberedOutcomes)
        return std::nullopt;
    return FOutcomes[ticket % kRememberedOutcomes];
}

void TCommandQueue::Settle(std::uint32_t ticket, TOutcome outcome)
{
    // Only remembered tickets are written, so an old ticket never overwrites the entry a newer one
    // now holds.
    if (Outcome(ticket))
        FOutcomes[ticket % kRememberedOutcomes] = outcome;
}

bool TCommandQueue::AnyPending() const
{
    for (const TUpsCommand &cmd : Slots)
        if (cmd.Pending != 0)
            return true;
    return false;
}
