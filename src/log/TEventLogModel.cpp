/*
 * Turns event records into the rows of the log viewer and serves their cells, headers, severity
 * and sort order to TLogGridModel. Load builds every row once through BuildRows, which filters,
 * numbers and translates the records. Cells are then read from the stored TEventRow values by
 * record index, and RecordAt maps a view row to a record through the current order. Sort and Load
 * only replace that order; the stored rows never move after a load.
 */
#include "log/TEventLogModel.h"

#include "log/RowOrder.h"
#include "model/CodeTexts.h"
#include "model/TextLanguage.h"

#include <cmath>


// One column more than kColumnCount holds the unit name, which the exported log columns leave out.
TEventLogModel::TEventLogModel(quint8 language, QObject *parent)
    : TLogGridModel(kColumnCount + 1, kMinDataRows, parent), FLanguage(language)
{
}

QString TEventLogModel::ClearedAlarmPrefix(quint8 language)
{
    return IsChineseLanguage(language) ? QStringLiteral("恢复于: ") : QStringLiteral("Recover from: ");
}

QString TEventLogModel::EventText(const TEventRec &rec, quint8 language)
{
    switch (rec.Kind) {
    case kEventKindEvent:
        return GetEventText(rec.Code, language);
    case kEventKindState:
        return GetStateText(rec.Code, language);
    case kEventKindAlarm: {
        const QString alarm = GetAlarmText(rec.Code, language);
        // An empty text stays empty, so a cleared alarm with an unknown code also gets no row; any
        // flag other than kAlarmOccurred is shown as cleared.
        if (alarm.isEmpty() || rec.Flag == kAlarmOccurred)
            return alarm;
        return ClearedAlarmPrefix(language) + alarm;
    }
    default:
        return {};
    }
}

QString TEventLogModel::HeaderText(int column, quint8 language)
{
    static const char *const kEnglish[kColumnCount + 1] = {"Index", "Time", "Address", "Event", "Name"};
    static const char *const kChinese[kColumnCount + 1] = {"序号", "时间", "设备地址", "事件", "设备名称"};
    // kNameColumn equals kColumnCount, the last index of the five-entry arrays, so this check
    // keeps every lookup inside them.
    if (column < 0 || column > kNameColumn)
        return {};
    return QString::fromUtf8(IsChineseLanguage(language) ? kChinese[column] : kEnglish[column]);
}

std::vector<TEventRow> TEventLogModel::BuildRows(const std::vector<TEventRec> &records,
                                                 const TEventFilter &filter, quint8 language, const TUnitNames &names)
{
    std::vector<TEventRow> rows;
    // Numbers count down from records.size(): with 3 records the oldest gets 3 and the newest 1.
    // Records that are filtered out or have no text still use up their number, so gaps show where
    // records were hidden.
    int number = static_cast<int>(records.size()) + 1;
    for (const TEventRec &rec : records) {
        --number;
        if (!filter.Matches(rec))
            continue;
        QString text = EventText(rec, language);
        if (text.isEmpty())
            continue;
        // Address 0 gets no name lookup, matching the blank address cell that CellText gives it.
        QString name = names && rec.Addr > 0 ? names(rec.Addr) : QString();
        rows.push_back({number, rec.Time, rec.Addr, std::move(text), std::move(name), EventSeverityOf(rec)});
    }
    return rows;
}

QString TEventLogModel::CellText(const TEventRow &row, int column)
{
    switch (column) {
    case 0:
        return QString::number(row.Number);
    case 1:
        return FormatDateTime(row.Time);
    case 2:
        return row.Addr > 0 ? QString::number(row.Addr) : QString();
    case 3:
        return row.Text;
    case kNameColumn:
        return row.Name;
    default:
        return {};
    }
}

QVariant TEventLogModel::data(const QModelIndex &index, int role) const
{
    if (role != kSeverityRole)
        return TLogGridModel::data(index, role);
    // Rows at or past RowNo() have no record behind them, so they carry no severity.
    if (!index.isValid() || index.row() >= RowNo())
        return {};
    return static_cast<int>(FRows[RecordAt(index.row())].Severity);
}

void TEventLogModel::Load(const std::vector<TEventRec> &records, const TEventFilter &filter)
{
    // The rows and their order are replaced inside one reset so that views re-read both together.
    beginResetModel();
    FRows = BuildRows(records, filter, FLanguage, FNames);
    ResetOrder(FRows.size());
    endResetModel();
}

void TEventLogModel::ClearGrid()
{
    beginResetModel();
    FRows.clear();
    ResetOrder(0);
    endResetModel();
}

QString TEventLogModel::RecordCellText(std::uint32_t record, int column) const
{
    return CellText(FRows[record], column);
}

void TEventLogModel::Sort(int column, std::uint8_t dir)
{
    const bool descending = dir != 0;
    const std::size_t n = FRows.size();
    switch (column) {
    case 0:
        ChangeOrder(SortedRowOrder<int>(n, [this](std::size_t i) { return FRows[i].Number; }, descending));
        break;
    case 1:
        // A NaN time stamp sorts as -1e300, before every real time, so the comparison stays a
        // strict ordering.
        ChangeOrder(SortedRowOrder<double>(n, [this](std::size_t i) { return std::isnan(FRows[i].Time) ? -1e300 : FRows[i].Time; }, descending));
        break;
    case 2:
        ChangeOrder(SortedRowOrder<int>(n, [this](std::size_t i) { return int{FRows[i].Addr}; }, descending));
        break;
    case 3:
        // Case-folded so that letter case does not split the alphabetical order.
        ChangeOrder(SortedRowOrder<QString>(n, [this](std::size_t i) { return FRows[i].Text.toCaseFolded(); },
                                            descending));
        break;
    case kNameColumn:
        ChangeOrder(SortedRowOrder<QString>(n, [this](std::size_t i) { return FRows[i].Name.toCaseFolded(); },
                                            descending));
        break;
    // An unknown column leaves the current order as it is.
    default:
        break;
    }
}
