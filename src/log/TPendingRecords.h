#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// The result of one attempt to write a record to its file.
struct TWriteOutcome {
    bool Ok = false;
    QString Path;  // the file the record was meant for
    QString Error; // why it could not be written; empty when it was
};

// How writing a log has gone since the program started.
struct TLogWriteStatus {
    std::uint64_t Errors = 0;  // records that could not be written when they were made
    std::uint64_t Dropped = 0; // held records given up because too many were held
    std::size_t Pending = 0;   // records held in memory now
    bool Failing = false;      // the last attempt failed
};

// What a log tells its owner: a file stopped taking records (Recovered
// false: Path and Error say which and why), or every held record has been
// written again (Recovered true).
struct TLogWriteNotice {
    bool Recovered = false;
    QString Path;
    QString Error;
    std::uint64_t Written = 0; // on recovery: held records written since the failure
    std::uint64_t Dropped = 0; // on recovery: held records given up since the failure
};
using TLogWriteListener = std::function<void(const TLogWriteNotice &notice)>;

// The records a log could not write, held in memory in the order they were
// made and written, in that order, once the file takes records again. A new
// record never overtakes a held one. When more than `capacity` records are
// held, or when `tooOld(oldest, newest)` says so, the oldest are dropped
// and counted. The listener hears the first failure of a file and the
// recovery, never each record, so a full disk makes a few lines, not one
// per record.
template <typename Rec>
class TPendingRecords {
public:
    using TWriter = std::function<TWriteOutcome(const Rec &rec)>;
    using TTooOld = std::function<bool(const Rec &oldest, const Rec &newest)>;

    TPendingRecords(std::size_t capacity, TWriter writer, TTooOld tooOld = {})
        : FCapacity(capacity), FWriter(std::move(writer)), FTooOld(std::move(tooOld))
    {
    }

    // Writes the held records and then `rec`. True when `rec` is in the file
    // now; false when it is held (or, with no room at all, dropped).
    bool Add(const Rec &rec)
    {
        if (Retry() && Attempt(rec))
            return true;
        ++FStatus.Errors;
        Hold(rec);
        return false;
    }

    // Writes held records in order until one fails. True when none is left.
    bool Retry()
    {
        while (!FHeld.empty()) {
            if (!Attempt(FHeld.front()))
                return false;
            FHeld.pop_front();
            ++FWrittenSinceFailure;
            FStatus.Pending = FHeld.size();
        }
        if (FStatus.Failing) {
            FStatus.Failing = false;
            FReportedPath.clear();
            Notify({true, {}, {}, FWrittenSinceFailure, FDroppedSinceFailure});
        }
        return true;
    }

    void SetListener(TLogWriteListener listener) { FListener = std::move(listener); }
    const TLogWriteStatus &Status() const { return FStatus; }
    std::size_t Pending() const { return FHeld.size(); }
    // The held records, oldest first.
    std::vector<Rec> Held() const { return {FHeld.begin(), FHeld.end()}; }

private:
    bool Attempt(const Rec &rec)
    {
        const TWriteOutcome outcome = FWriter(rec);
        if (outcome.Ok)
            return true;
        if (!FStatus.Failing) {
            FStatus.Failing = true;
            FWrittenSinceFailure = 0;
            FDroppedSinceFailure = 0;
        }
        // Once per file: a month file that cannot be created after another
        // one could not be written either is news.
        if (outcome.Path != FReportedPath) {
            FReportedPath = outcome.Path;
            Notify({false, outcome.Path, outcome.Error, 0, 0});
        }
        return false;
    }

    void Hold(const Rec &rec)
    {
        if (FCapacity == 0) {
            ++FStatus.Dropped;
            ++FDroppedSinceFailure;
            return;
        }
        FHeld.push_back(rec);
        while (FHeld.size() > FCapacity || (FTooOld && FHeld.size() > 1 && FTooOld(FHeld.front(), FHeld.back()))) {
            FHeld.pop_front();
            ++FStatus.Dropped;
            ++FDroppedSinceFailure;
        }
        FStatus.Pending = FHeld.size();
    }

    void Notify(const TLogWriteNotice &notice)
    {
        if (FListener)
            FListener(notice);
    }

    std::size_t FCapacity;
    TWriter FWriter;
    TTooOld FTooOld;
    std::deque<Rec> FHeld;
    TLogWriteStatus FStatus;
    TLogWriteListener FListener;
    QString FReportedPath;
    std::uint64_t FWrittenSinceFailure = 0;
    std::uint64_t FDroppedSinceFailure = 0;
};
