#pragma once

#include "log/TDataRec.h"
#include "log/TPendingRecords.h"

#include <QString>

#include <vector>

// The data log: one file of 128-byte samples per calendar month,
// "DataLog<YYYY>_<MM>.dat", growing for as long as its month lasts.
class TDataLog {
public:
    // Stores the directory only; no file is touched until the first append.
    explicit TDataLog(const QString &logDir);

    // The held records' writer refers to this object: it stays where it is.
    TDataLog(const TDataLog &) = delete;
    TDataLog &operator=(const TDataLog &) = delete;

    const QString &LogDir() const { return FLogDir; }

    // How long held samples are kept at least: when the newest held sample
    // is more than this many seconds newer than the oldest, the oldest is
    // given up.
    static constexpr int kPendingSeconds = 3600;
    // Held samples at most, whatever their times: an hour of 256 units at
    // the shortest interval (5 s).
    static constexpr std::size_t kMaxPending = 256 * 720;

    // Appends the sample to the file of the month of its own time stamp,
    // and takes it into the month's summary. False when the record could
    // not be written now: it is then held in memory and written, after any
    // held before it and still in the file of its own month, by a later
    // append or RetryPending. Never throws; the caller carries on.
    bool AppendRecord(const TDataRec &rec);

    // Writes the held samples when their files take them again. True when
    // none is left.
    bool RetryPending();
    std::size_t PendingCount() const { return FPending.Pending(); }
    const TLogWriteStatus &WriteStatus() const { return FPending.Status(); }
    // Hears when a month file stops taking records and when writing works again.
    void SetWriteListener(TLogWriteListener listener) { FPending.SetListener(std::move(listener)); }

    // Whole records of the file; creates it empty when missing.
    static qint64 FileRecordCount(const QString &fileName);

    // "DataLog2009_03.dat" for a time in March 2009.
    static QString MonthFileName(TDateTime time);
    QString MonthFilePath(TDateTime time) const;

    // Every whole record of a month file in the order of writing.
    static std::vector<TDataRec> ReadDataFile(const QString &path);

private:
    TWriteOutcome WriteToFile(const TDataRec &rec) const;

    QString FLogDir;
    TPendingRecords<TDataRec> FPending;
};
