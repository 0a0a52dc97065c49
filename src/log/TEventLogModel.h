#pragma once

#include "log/EventSeverity.h"
#include "log/TEventFilter.h"
#include "log/TEventRec.h"
#include "log/TLogGridModel.h"
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// One listed event: its number counted from the end of the file (the newest
// record is 1), and the text in the language of the load.
struct TEventRow {
    int Number = 0;
    TDateTime Time = 0;
    std::uint8_t Addr = 0;
    QString Text;
    QString Name; // the unit's name in the device list; empty when it is not listed
    TEventSeverity Severity = TEventSeverity::Routine;
};

// The name of the unit at a bus address, or an empty text.
using TUnitNames = std::function<QString(std::uint8_t addr)>;

// The rows of the event log viewer: index, time, address and event text,
// with at least kMinDataRows rows.
class TEventLogModel : public TLogGridModel {
    Q_OBJECT
public:
    // Index, time, address and event: the columns of the log as it is
    // exported. The viewer also shows the unit's name beside the address,
    // in a column of its own after them.
    static constexpr int kColumnCount = 4;
    static constexpr int kNameColumn = 4;
    // The event's TEventSeverity, for the row's tint.
    static constexpr int kSeverityRole = Qt::UserRole + 1;
    static constexpr int kMinDataRows = 2;

    explicit TEventLogModel(quint8 language, QObject *parent = nullptr);

    // The words for a record, or an empty text when it gets no row: an
    // unknown code, or a cleared alarm whose code has no text.
    static QString EventText(const TEventRec &rec, quint8 language);
    static QString ClearedAlarmPrefix(quint8 language);
    static QString HeaderText(int column, quint8 language);

    // The records that match the filter and have a text, numbered from the
    // end of `records` (the whole file, oldest first), in file order.
    static std::vector<TEventRow> BuildRows(const std::vector<TEventRec> &records, const TEventFilter &filter,
                                            quint8 language, const TUnitNames &names = {});
    static QString CellText(const TEventRow &row, int column);

    void Load(const std::vector<TEventRec> &records, const TEventFilter &filter);
    // Where the names of the units come from; none by default.
    void SetUnitNames(TUnitNames names) { FNames = std::move(names); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void ClearGrid();
    // Stable sort by the natural order of the column: numbers by value,
    // time stamps in time, texts alphabetically.
    void Sort(int column, std::uint8_t dir) override;

    const TEventRow &EventAt(int row) const { return FRows[RecordAt(row)]; }

protected:
    QString RecordCellText(std::uint32_t record, int column) const override;
    QString ColumnHeaderText(int column) const override { return HeaderText(column, FLanguage); }

private:
    quint8 FLanguage;
    TUnitNames FNames;
    std::vector<TEventRow> FRows;
};
