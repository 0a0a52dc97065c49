/*
 * Shows the event log in a dialog. A time-range mode and year, month and day fields build a
 * TEventFilter. LoadEvents can run an optional fetch first, then reads every event from the store
 * and passes them with the filter to the model. It then reapplies the current sort and restores
 * the remembered row. A 2-second timer refreshes the pending-records label and reloads when the
 * store flags new records. FFetching blocks the timer and any further search while a fetch runs,
 * and Export pauses the timer so the list stays fixed while it is written.
 */
#include "gui/log/TFrmEventLog.h"

#include "app/TSettings.h"
#include "gui/log/PendingRecordsLabel.h"
#include "gui/widgets/LogFilterFields.h"
#include "gui/widgets/LogGridView.h"
#include "log/TEventLog.h"
#include "log/ViewerDate.h"
#include "model/SiteOverviewTexts.h"
#include "model/TextLanguage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QShowEvent>
#include <QTimer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Tints each row by how much its event matters: red for a fault or EPO,
// amber for an alarm, the battery or a lost link, green for a recovery.
class SeverityTint : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base setup runs first, so the tint replaces only the background. A row whose model gives
    // no severity (an invalid QVariant) keeps the default look.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant severity = index.data(TEventLogModel::kSeverityRole);
        if (!severity.isValid())
            return;
        // The role holds the enum as an int and is cast back here. Routine rows, and any value
        // matching none of the cases, stay untinted.
        switch (static_cast<TEventSeverity>(severity.toInt())) {
        case TEventSeverity::Critical: option->backgroundBrush = QColor(0xF8, 0xD7, 0xD4); break;
        case TEventSeverity::Warning: option->backgroundBrush = QColor(0xFD, 0xEE, 0xCF); break;
        case TEventSeverity::Recovered: option->backgroundBrush = QColor(0xE3, 0xF5, 0xE6); break;
        case TEventSeverity::Routine: break;
        }
    }
};

constexpr int kNameColumnWidth = 170;

// These values are the button ids in FViewMode. Their order is what makes the comparisons in
// UpdateFieldStates and the fallthrough in GetFilter work, so reordering them breaks both.
enum TViewMode { kViewAll = 0, kViewYear = 1, kViewMonth = 2, kViewDay = 3 };

// One width per model column, indexed by logical column. Entries left out of the list would be
// zero.
const int kColumnWidths[TEventLogModel::kColumnCount] = {67, 148, 101, 448};

} // namespace

// The timer is started here, not in showEvent, so the 2000 ms check runs from construction onward,
// whether or not the dialog is visible.
TFrmEventLog::TFrmEventLog(TEventLog &store, const TSettings &settings, const quint8 &debugShow,
                           TfrmProgress *progress, TClock clock, QWidget *parent)
    : QDialog(parent), FStore(store), FSettings(settings), FDebugShow(debugShow), FProgress(progress),
      FClock(std::move(clock)), FModel(settings.Language)
{
    setObjectName(QStringLiteral("FrmEventLog"));
    BuildLayout();
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("tmr1"));
    FTimer->setInterval(2000);
    connect(FTimer, &QTimer::timeout, this, &TFrmEventLog::tmr1Timer);
    FTimer->start();
}

void TFrmEventLog::BuildLayout()
{
    FViewModeBox = new QGroupBox(this);
    FViewModeBox->setObjectName(QStringLiteral("rdViewMode"));
    FViewMode = new QButtonGroup(this);
    auto *modeRow = new QHBoxLayout(FViewModeBox);
    // Each button's id equals its mode, so checkedId() yields a TViewMode value directly.
    for (int mode = kViewAll; mode <= kViewDay; ++mode) {
        auto *item = new QRadioButton(FViewModeBox);
        FViewMode->addButton(item, mode);
        modeRow->addWidget(item);
    }
    // Month is checked at first, so a new dialog filters by year and month.
    FViewMode->button(kViewMonth)->setChecked(true);

    FFields = new LogFilterFields(this, "spedtYear", "spedtMonth", "spedtDate");

    FSearch = new QPushButton(this);
    FSearch->setObjectName(QStringLiteral("btnSearch"));
    FRefresh = new QPushButton(this);
    FRefresh->setObjectName(QStringLiteral("bsSkinButton1"));
    FExport = new QPushButton(this);
    FExport->setObjectName(QStringLiteral("bsSkinButton2"));
    FClear = new QPushButton(this);
    FClear->setObjectName(QStringLiteral("btnClear"));

    FGrid = new LogGridView(FModel, FSort, this);
    FGrid->setObjectName(QStringLiteral("grdEvntRec"));
    for (int column = 0; column < TEventLogModel::kColumnCount; ++column)
        FGrid->setColumnWidth(column, kColumnWidths[column]);
    // The unit's name stands beside its address.
    FGrid->setColumnWidth(TEventLogModel::kNameColumn, kNameColumnWidth);
    // moveSection changes only the visual order. Widths, the model and the export still use the
    // logical column numbers.
    FGrid->horizontalHeader()->moveSection(TEventLogModel::kNameColumn, 3);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setItemDelegate(new SeverityTint(FGrid));

    FProblemsOnly = new QCheckBox(this);
    FProblemsOnly->setObjectName(QStringLiteral("ckbProblemsOnly"));

    FDebugEdit = new QLineEdit(this);
    FDebugEdit->setObjectName(QStringLiteral("edt1"));
    FDebugEdit->setReadOnly(true);
    // The edit stays hidden until a sort happens while the debug switch is non-zero (see the
    // Sorted handler).
    FDebugEdit->hide();

    auto *filterColumn = new QVBoxLayout;
    filterColumn->addWidget(FViewModeBox);
    filterColumn->addLayout(FFields->Row());
    filterColumn->addWidget(FProblemsOnly);

    auto *buttonGrid = new QVBoxLayout;
    auto *buttonsTop = new QHBoxLayout;
    buttonsTop->addWidget(FSearch);
    buttonsTop->addWidget(FRefresh);
    auto *buttonsBottom = new QHBoxLayout;
    buttonsBottom->addWidget(FExport);
    buttonsBottom->addWidget(FClear);
    buttonGrid->addLayout(buttonsTop);
    buttonGrid->addLayout(buttonsBottom);

    auto *top = new QHBoxLayout;
    top->addLayout(filterColumn, 1);
    top->addLayout(buttonGrid);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FGrid, 1);
    FPendingLabel = MakePendingRecordsLabel(this);
    layout->addWidget(FPendingLabel);
    layout->addWidget(FDebugEdit);
    resize(800, 520);

    // A mode click only enables or disables fields; nothing is reloaded until Search is pressed.
    connect(FViewMode, &QButtonGroup::idClicked, this, [this] { UpdateFieldStates(); });
    connect(FSearch, &QPushButton::clicked, this, &TFrmEventLog::LoadEvents);
    // Unlike a mode change, toggling the problems-only box reloads at once.
    connect(FProblemsOnly, &QCheckBox::toggled, this, &TFrmEventLog::LoadEvents);
    // Refresh only re-sorts the rows already loaded; it does not read the store.
    connect(FRefresh, &QPushButton::clicked, this, &TFrmEventLog::ApplySort);
    connect(FExport, &QPushButton::clicked, this, &TFrmEventLog::ExportClick);
    connect(FClear, &QPushButton::clicked, this, &TFrmEventLog::btnClearClick);
    // FSelRow is 1-based, and 0 means no row, so a click on the first row stores 1.
    connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex &index) { FSelRow = index.row() + 1; });
    connect(FGrid, &LogGridView::Sorted, this, [this] {
        FDebugEdit->setVisible(FDebugShow != 0);
        FDebugEdit->setText(FSort.DebugText());
    });
    // Sets the starting state for Month: year and month enabled, day disabled.
    UpdateFieldStates();
}

void TFrmEventLog::ApplyLanguage()
{
    // The language is read on every call, so a change in the settings shows at the next
    // non-spontaneous show.
    const bool zh = IsChineseLanguage(FSettings.Language);
    setWindowTitle(LanguageText(zh, "事件日志", "Event Log"));
    FViewModeBox->setTitle(LanguageText(zh, "查询时间范围", "Search Type"));
    static const char *const kItemsZh[] = {"全部", "按年", "按月", "按日"};
    static const char *const kItemsEn[] = {"All", "Year", "Month", "Date"};
    for (int mode = kViewAll; mode <= kViewDay; ++mode)
        FViewMode->button(mode)->setText(LanguageText(zh, kItemsZh[mode], kItemsEn[mode]));
    FFields->ApplyLanguage(zh);
    FSearch->setText(LanguageText(zh, "查询", "Search"));
    FRefresh->setText(LanguageText(zh, "刷新", "Refresh"));
    FExport->setText(LanguageText(zh, "汇出", "Export"));
    FClear->setText(LanguageText(zh, "清空数据库", "Clear Database"));
    FProblemsOnly->setText(ProblemsOnlyCaption(FSettings.Language));
    FProblemsOnly->setToolTip(ProblemsOnlyHint(FSettings.Language));
}

void TFrmEventLog::UpdateFieldStates()
{
    const int mode = FViewMode->checkedId();
    // All disables every field, Year enables only the year, Month enables year and month, and Day
    // enables all three.
    FFields->Year()->setEnabled(mode >= kViewYear);
    FFields->Month()->setEnabled(mode >= kViewMonth);
    FFields->Day()->setEnabled(mode == kViewDay);
}

void TFrmEventLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, which come from the window system, do nothing more. Only a show requested
    // by the program reapplies the language, resets the date to today and reloads.
    if (event->spontaneous())
        return;
    ApplyLanguage();
    FFields->SetDate(TodayFields(FClock()));
    LoadEvents();
}

TEventFilter TFrmEventLog::GetFilter() const
{
    // All three fields are read, then the fallthrough zeroes those the mode does not use. Year
    // keeps the year and zeroes Month and Day; All zeroes all three; Day keeps everything.
    TEventFilter filter{static_cast<quint16>(FFields->Year()->value()), static_cast<quint16>(FFields->Month()->value()),
                        static_cast<quint16>(FFields->Day()->value()), FFields->AddrFilter(),
                        FProblemsOnly->isChecked()};
    switch (FViewMode->checkedId()) {
    case kViewAll:
        filter.Year = 0;
        [[fallthrough]];
    case kViewYear:
        filter.Month = 0;
        [[fallthrough]];
    case kViewMonth:
        filter.Day = 0;
        break;
    default:
        break;
    }
    return filter;
}

void TFrmEventLog::SetFetch(TEventLogFetch fetch)
{
    FFetch = std::move(fetch);
    // The clear button is hidden whenever a fetch is set; setting an empty fetch shows it again.
    FClear->setVisible(!FFetch);
}

void TFrmEventLog::ClearGrid()
{
    FModel.ClearGrid();
}

void TFrmEventLog::LoadEvents()
{
    if (FFetching)
        return; // the log asked for before is still on its way
    // The grid is cleared before the fetch and the read, so a failed fetch or an unreadable file
    // leaves an empty list.
    ClearGrid();
    const TEventFilter filter = GetFilter();
    ShowPendingRecords(FPendingLabel, FStore.PendingCount(), IsChineseLanguage(FSettings.Language));
    if (FFetch) {
        // The rollback sets FFetching back to false on every way out of this block. The timer and
        // repeated searches are therefore blocked only while the fetch runs.
        const QScopedValueRollback fetching(FFetching, true);
        const TLogFetchResult result = FFetch(this);
        // A failure with an empty Error leaves the grid empty and shows no message.
        if (!result.Ok) {
            if (!result.Error.isEmpty())
                Prompts.ShowError(this, result.Error);
            return;
        }
    }
    std::vector<TEventRec> records;
    try {
        FStore.RecordCount(); // creates the file when it is missing
        records = FStore.ReadAllEvents();
    } catch (const ELogFileError &) {
        return; // an unreadable file leaves the list empty, unsorted, unselected
    }
    FModel.SetUnitNames(UnitNames);
    // Load replaces the rows, so the sort is applied again before the remembered row is selected.
    // The row number then refers to the sorted order.
    FModel.Load(records, filter);
    ApplySort();
    SelectRow(FSelRow);
}

void TFrmEventLog::SelectRow(int gridRow)
{
    if (gridRow <= 0)
        return;
    // The stored row is clamped to the row count: FSelRow 10 with 4 rows selects index 3, the last
    // row.
    const int row = std::min(gridRow, FModel.rowCount()) - 1;
    FGrid->selectRow(row);
    FGrid->scrollTo(FModel.index(row, 0));
}

void TFrmEventLog::ApplySort()
{
    FGrid->ApplySort();
}

void TFrmEventLog::btnClearClick()
{
    const bool zh = IsChineseLanguage(FSettings.Language);
    // Nothing is cleared unless the prompt is confirmed.
    if (!Prompts.Confirm(this, LanguageText(zh, "是否清除掉所有的事件记录？", "Are you sure Delete all records ? "),
                         LanguageText(zh, "请确定", "Confirm")))
        return;
    try {
        // If ClearLog throws, the message is shown and the grid keeps its rows.
        FStore.ClearLog();
    } catch (const std::exception &error) {
        Prompts.ShowError(this, QString::fromUtf8(error.what()));
        return;
    }
    ClearGrid();
}

void TFrmEventLog::ExportClick()
{
    // The export writes the list as it was when Export was pressed: the
    // reload on new records waits, through the save dialog too, until the
    // file is written, and then catches up at its next tick.
    FTimer->stop();
    try {
        // The export keeps the log's own columns; the names are only shown.
        std::vector<int> columns = FGrid->ShownColumns();
        // Only the name column is dropped; the other shown columns keep their order.
        std::erase(columns, TEventLogModel::kNameColumn);
        ExportGridCsv(this, FModel, columns, FSettings.Language, Prompts, FProgress);
    } catch (const std::exception &error) {
        Prompts.ShowError(this, QString::fromUtf8(error.what()));
    }
    // The timer restarts whether or not the export succeeded.
    FTimer->start();
}

void TFrmEventLog::tmr1Timer()
{
    // During a fetch the tick does nothing at all, not even the pending-records label.
    if (FFetching)
        return;
    ShowPendingRecords(FPendingLabel, FStore.PendingCount(), IsChineseLanguage(FSettings.Language));
    if (FStore.NewRecord() == 0)
        return;
    // The flag is reset before reloading. The first row is then chosen and the sort set to
    // ascending, so after the reload row 1 of the ascending list is selected.
    FStore.ResetNewRecord();
    FSelRow = 1;
    FSort.SetSortDir(TGridSortState::kAscending);
    LoadEvents();
}
