#pragma once

#include "log/DateTime.h"
#include "log/TEventRec.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TEventLog;
class TOrvandClient;

// A console's copy of the logs of one orvand, laid out as a Record
// directory (month files "DataLogYYYY_MM.dat" and "EventLog.dat"), so the
// log windows read them as they read this computer's own. A window asks
// for the period it is about to read; the fetch replaces the files that
// period touches with what orvand holds now. Nothing here is kept as the
// truth: a fetch that fails removes what it would have replaced, so a
// window shows nothing rather than an older copy, and the files are
// removed when the cache goes.
class TConsoleLogCache : public QObject
{
    Q_OBJECT

public:
    // Empty when everything came; else why not ("Connection refused
    // (NETWORK)"), for a sentence that names the orvand.
    using TDone = std::function<void(const QString &error)>;

    // `recordDir` is made, readable by this user only, when missing.
    TConsoleLogCache(std::unique_ptr<TOrvandClient> client, QString recordDir, QObject *parent = nullptr);
    ~TConsoleLogCache() override;

    // Where a console keeps the logs of the orvand at hostText ("host:port"):
    // "<base>/orvan/console/<host>_<port>/Record/", each level readable by
    // this user only. The base is by default the runtime directory (a tmpfs
    // of this user's) when there is one with room for a month of a full bus,
    // else the user's cache directory.
    static QString RecordDirFor(const QString &hostText, QString base = {});

    const QString &RecordDir() const { return FRecordDir; }
    // "host:port" of the orvand.
    QString HostText() const;
    TEventLog &EventLog() { return *FEventLog; }

    // The data log records of [from, to) of one unit (bus address, 0 for
    // all) into the month files of the period, one request per month.
    void FetchDataLog(TDateTime from, TDateTime to, int address, TDone done);
    // Every event of orvand's log into the event file.
    void FetchEvents(TDone done);
    // Gives up the fetch under way: its `done` is not called, and the files
    // it was writing are removed.
    void Cancel();
    bool Busy() const { return FBusy; }

    // The live stream brought an event: a viewer's check for new records
    // fetches the log again.
    void NoteLiveEvent();

    // An event of orvand's JSON (/api/events, the live stream) as a record;
    // nothing when it lacks a time or an address.
    static std::optional<TEventRec> EventFromJson(const QJsonObject &event);

    // The month files a period of the data log touches, each with the part
    // of the period it holds, oldest first; none for an empty or open period.
    struct TMonthPart {
        QString Path;
        TDateTime From = 0;
        TDateTime To = 0;
    };
    static std::vector<TMonthPart> MonthParts(const QString &recordDir, TDateTime from, TDateTime to);

signals:
    // A month of a data log fetch has come: `done` of `total`.
    void monthFetched(int done, int total);

private:
    void FetchNextMonth(int address);
    // Ends the fetch under way with `error`, removing its files when it failed.
    void Finish(const QString &error);
    void RemoveFiles(const QStringList &paths);
    static QString Failure(const QString &error, const QString &message);

    std::unique_ptr<TOrvandClient> FClient;
    QString FRecordDir;
    std::unique_ptr<TEventLog> FEventLog;
    bool FBusy = false;
    TDone FDone;
    std::vector<TMonthPart> FMonths;
    std::size_t FNextMonth = 0;
    QStringList FWriting;  // the files the fetch under way replaces
    QStringList FWritten;  // every file written, removed with the cache
};
