/*
 * Builds the site overview table: one row for each listed device that has a bus address, with a
 * display text and a separate sort key for each column, plus a proxy that filters and sorts those
 * rows. Refresh rebuilds every row from the inputs and recounts the conditions. It then resets the
 * model if the list of units changed, or else reports just the span of rows whose shown values
 * changed. The proxy reads the model only through roles: kConditionRole to filter, kSortRole to
 * order and kPositionRole to break ties.
 */
#include "model/TSiteOverviewModel.h"

#include "model/CodeTexts.h"
#include "model/TDeviceList.h"
#include "model/TProtocolTraits.h"
#include "model/TUpsInfoTable.h"
#include "model/TextLanguage.h"
#include "model/UpsInfoRules.h"
#include "model/ValueFormat.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Lists at most kAlarmListSize alarms, one per line, and drops codes without text; an empty result
// makes the state tooltip fall back to the state text.
QString AlarmTip(const TUpsInfo &rec, quint8 language)
{
    QStringList lines;
    const int count = std::min<int>(rec.AlarmCount, kAlarmListSize);
    for (int i = 0; i < count; ++i) {
        const QString text = GetAlarmText(rec.AlarmList[static_cast<size_t>(i)], language);
        if (!text.isEmpty())
            lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TSiteOverviewModel::TSiteOverviewModel(QObject *parent) : QAbstractTableModel(parent) {}

// Position, Addr and Name are left to the check of the unit list in Refresh; this compares what
// the view shows or colours.
bool TSiteOverviewModel::TRow::SameValues(const TRow &other) const
{
    return Condition == other.Condition && Answering == other.Answering && Cells == other.Cells
           && StateTip == other.StateTip && InputTip == other.InputTip;
}

TSiteOverviewModel::TRow TSiteOverviewModel::MakeRow(int position, quint8 addr, const QString &name,
                                                     const TInputs &inputs)
{
    // The record is looked up by the device's address, not by its position.
    const TUpsInfo &rec = inputs.Records[addr];
    const quint8 language = inputs.Language;
    TRow row;
    row.Position = position;
    row.Addr = addr;
    row.Name = name;
    row.Condition = UnitConditionOf(rec, inputs.PortOpened);
    row.Answering = UnitAnswering(rec, inputs.PortOpened);

    row.Cells[kName] = name;
    row.SortKeys[kName] = name;
    // The unit's address on its bus, which in a console of several buses
    // is not always its place in the table.
    row.Cells[kAddr] = QString::number(rec.Addr);
    row.SortKeys[kAddr] = rec.Addr;
    row.Cells[kState] = UnitStateText(rec, inputs.PortOpened, language);
    // States sort by the order of the conditions, not by their text.
    row.SortKeys[kState] = static_cast<int>(row.Condition);

    // A unit that never answered gets the largest age and sorts after all others; a stamp ahead of
    // now counts as age 0.
    const qint64 age = rec.LastReplyMs > 0 ? std::max<qint64>(0, inputs.NowMs - rec.LastReplyMs)
                                           : std::numeric_limits<qint64>::max();
    row.Cells[kLastReply] = SinceText(rec.LastReplyMs, inputs.NowMs, language);
    row.SortKeys[kLastReply] = age;

    // Whatever the record still holds for a unit that is not answering is
    // old or cleared: it shows no number at all, and sorts last.
    const double none = std::numeric_limits<double>::infinity();
    if (!row.Answering) {
        for (int column : {kInput, kOutput, kLoad, kBattery, kSupport, kAlarms}) {
            row.Cells[column] = NoDataText();
            row.SortKeys[column] = none;
        }
        return row;
    }
    row.Cells[kInput] = FormatFixed(rec.InputVolt[0], 0) + QStringLiteral(" / ") + FormatFixed(rec.InputVolt[1], 0)
                        + QStringLiteral(" / ") + FormatFixed(rec.InputVolt[2], 0);
    // The input sorts by its lowest phase, so a unit with one weak phase sorts among the low ones.
    row.SortKeys[kInput] = std::min({rec.InputVolt[0], rec.InputVolt[1], rec.InputVolt[2]});
    row.InputTip = QStringLiteral("A %1   B %2   C %3")
                       .arg(FormatVoltage(rec.InputVolt[0]), FormatVoltage(rec.InputVolt[1]),
                            FormatVoltage(rec.InputVolt[2]));
    // The output is shown for one phase, as the real-time view shows it.
    row.Cells[kOutput] = FormatFixed(rec.OutputVolt[0], 1);
    row.SortKeys[kOutput] = rec.OutputVolt[0];
    const double load = FullestLoad(rec);
    row.Cells[kLoad] = FormatFixed(load, 0);
    row.SortKeys[kLoad] = load;
    // Only a protocol known to lack the charge hides it; an unknown protocol value still shows the
    // record's number.
    if (!ProtocolReportsBatteryCharge(inputs.Protocol)) {
        row.Cells[kBattery] = NoDataText();
        row.SortKeys[kBattery] = none;
    } else {
        row.Cells[kBattery] = QString::number(rec.BattCapacity);
        row.SortKeys[kBattery] = rec.BattCapacity;
    }
    // The support time is read as an unsigned 16-bit minute count, as in the real-time view.
    const quint16 support = static_cast<quint16>(rec.BattBackupTime);
    row.Cells[kSupport] = QString::number(support);
    row.SortKeys[kSupport] = support;
    // The cell shows the whole count, while the tooltip lists at most kAlarmListSize of the
    // alarms.
    row.Cells[kAlarms] = QString::number(rec.AlarmCount);
    row.SortKeys[kAlarms] = rec.AlarmCount;
    row.StateTip = AlarmTip(rec, language);
    return row;
}

void TSiteOverviewModel::Refresh(const TInputs &inputs)
{
    std::vector<TRow> rows;
    rows.reserve(static_cast<size_t>(inputs.Devices.Count()));
    TSiteCounts counts;
    // Positions run from 1. Devices without a bus address get no row, so a row's index and its
    // position can differ; RowOfPosition maps one to the other.
    for (int position = 1; position <= inputs.Devices.Count(); ++position) {
        const TDeviceNode *device = inputs.Devices.At(position);
        if (device == nullptr || !device->HasBusAddress())
            continue;
        rows.push_back(MakeRow(position, device->Addr, device->NameText(), inputs));
        counts.Add(rows.back().Condition);
    }
    FCounts = counts;

    const bool languageChanged = inputs.Language != FLanguage;
    FLanguage = inputs.Language;
    // The units count as the same only if every row keeps its position, address and name, in the
    // same order.
    bool sameUnits = rows.size() == FRows.size();
    for (size_t i = 0; sameUnits && i < rows.size(); ++i)
        sameUnits = rows[i].Position == FRows[i].Position && rows[i].Addr == FRows[i].Addr
                    && rows[i].Name == FRows[i].Name;
    // A unit added, removed, moved or renamed resets the whole model instead of inserting or
    // removing rows.
    if (!sameUnits) {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
        return;
    }
    // FLanguage is set first, above, because headerData answers the views' re-read with it.
    if (languageChanged)
        emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
    int first = -1;
    int last = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].SameValues(FRows[i]))
            continue;
        FRows[i] = std::move(rows[i]);
        if (first < 0)
            first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    // One report for the span that changed: the views repaint it at once
    // and a sorting proxy sorts once.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

int TSiteOverviewModel::RowOfPosition(int position) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Position == position)
            return static_cast<int>(i);
    // The result is -1 when the position has no row.
    return -1;
}

int TSiteOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSiteOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TSiteOverviewModel::data(const QModelIndex &index, int role) const
{
    // Indices that are invalid, out of range or not top-level are refused before FRows is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TRow &row = FRows[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return row.Cells[static_cast<size_t>(column)];
    case Qt::TextAlignmentRole:
        return static_cast<int>(column == kName || column == kState ? Qt::AlignLeft | Qt::AlignVCenter
                                                                    : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (column == kName)
            return row.Name;
        // The state tip lists the alarm texts, or repeats the state when there are none.
        if (column == kState)
            return row.StateTip.isEmpty() ? row.Cells[kState] : row.StateTip;
        if (column == kInput && row.Answering)
            return row.InputTip;
        return {};
    // The name column's key is a string and the other keys are numbers; lessThan handles both.
    case kSortRole: return row.SortKeys[static_cast<size_t>(column)];
    case kToneRole: return static_cast<int>(ToneOf(row.Condition));
    case kConditionRole: return static_cast<int>(row.Condition);
    case kPositionRole: return row.Position;
    case kAnsweringRole: return row.Answering;
    default: return {};
    }
}

QString TSiteOverviewModel::HeaderText(int column, quint8 language)
{
    const bool zh = IsChineseLanguage(language);
    switch (column) {
    case kName: return LanguageText(zh, "设备名称", "Name");
    case kAddr: return LanguageText(zh, "地址", "Address");
    case kState: return LanguageText(zh, "状态", "State");
    case kInput: return LanguageText(zh, "输入电压(V)", "Input (V)");
    case kOutput: return LanguageText(zh, "输出电压(V)", "Output (V)");
    case kLoad: return LanguageText(zh, "负载率(%)", "Load (%)");
    case kBattery: return LanguageText(zh, "电池容量(%)", "Battery (%)");
    case kSupport: return LanguageText(zh, "后备时间(分钟)", "Support (min)");
    case kAlarms: return LanguageText(zh, "告警数", "Alarms");
    case kLastReply: return LanguageText(zh, "最后应答", "Last reply");
    default: return {};
    }
}

QVariant TSiteOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return HeaderText(section, FLanguage);
}

std::vector<TSiteOverviewFilter::TChoice> TSiteOverviewFilter::Choices(quint8 language)
{
    const bool zh = IsChineseLanguage(language);
    std::vector<TChoice> choices = {
        {kAllUnits, LanguageText(zh, "全部状态", "All states")},
        {kNeedingAttention, LanguageText(zh, "需要关注", "Needs attention")},
    };
    // Each condition's choice carries its enum value, which SetConditionFilter then takes as the
    // filter.
    for (int condition = 0; condition < kUnitConditionCount; ++condition)
        choices.push_back({condition, ConditionName(static_cast<TUnitCondition>(condition), language)});
    return choices;
}

TSiteOverviewFilter::TSiteOverviewFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // With a dynamic sort filter, the proxy re-sorts and re-filters on its own when the model
    // reports changed data.
    setDynamicSortFilter(true);
    setSortRole(TSiteOverviewModel::kSortRole);
}

void TSiteOverviewFilter::SetText(const QString &text)
{
    // Surrounding spaces are ignored, and an unchanged text does not re-run the filter.
    const QString trimmed = text.trimmed();
    if (trimmed == FText)
        return;
    FText = trimmed;
    invalidateFilter();
}

void TSiteOverviewFilter::SetConditionFilter(int filter)
{
    if (filter == FCondition)
        return;
    FCondition = filter;
    invalidateFilter();
}

bool TSiteOverviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *model = sourceModel();
    // The condition role is read from column 0; a row's condition is the same in every column.
    const int condition = model->index(sourceRow, 0, sourceParent).data(TSiteOverviewModel::kConditionRole).toInt();
    // Needs attention drops Online units.
    if (FCondition == kNeedingAttention && condition == static_cast<int>(TUnitCondition::Online))
        return false;
    if (FCondition >= 0 && condition != FCondition)
        return false;
    if (FText.isEmpty())
        return true;
    const QString name = model->index(sourceRow, TSiteOverviewModel::kName, sourceParent).data().toString();
    const QString addr = model->index(sourceRow, TSiteOverviewModel::kAddr, sourceParent).data().toString();
    // An address is matched whole, so "1" finds unit 1 and not 10 to 199.
    return name.contains(FText, Qt::CaseInsensitive) || addr == FText;
}

bool TSiteOverviewFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(TSiteOverviewModel::kSortRole);
    const QVariant b = right.data(TSiteOverviewModel::kSortRole);
    // If either key is a string, both are compared as text in the locale's order.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        const int order = QString::localeAwareCompare(a.toString(), b.toString());
        if (order != 0)
            return order < 0;
    } else {
        // Numbers compare as doubles, so the infinity of a silent unit and the largest age both
        // sort after real values.
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (x != y)
            return x < y;
    }
    // Equal keys keep the device list's order by position.
    return left.data(TSiteOverviewModel::kPositionRole).toInt() < right.data(TSiteOverviewModel::kPositionRole).toInt();
}
