/*
 * A dialog listing data-log records for one month, or one day of it, optionally filtered by unit.
 * GetFilter turns the view mode and filter fields into a TRecFilter. LoadRecords clears the grid,
 * shows the count of records held in memory, lets a fetch hook bring in the period, and then loads
 * the model with a progress window. Each show made by the program resets the date to today and
 * reloads. The other buttons open log settings, month deletion (which reloads when told) and the
 * trend of the chosen row, or export the shown grid. FFetching keeps a reload from starting while
 * a fetch's event loop is still running.
 */
#include "gui/log/TFrmDataLog.h"

#include "app/TSettings.h"
#include "gui/log/PendingRecordsLabel.h"
#include "gui/log/TFrmDataLogSet.h"
#include "gui/log/TFrmDelDataRec.h"
#include "gui/log/TFrmTrend.h"
#include "gui/widgets/LogFilterFields.h"
#include "gui/widgets/LogGridView.h"
#include "log/ViewerDate.h"
#include "model/TextLanguage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Used as the radio buttons' ids in the view-mode group.
enum TViewMode { kViewMonth = 0, kViewDay = 1 };

// A load shorter than this shows no progress window at all.
constexpr int kProgressAfterMs = 400;

QPushButton *Button(const char *name, QWidget *owner)
{
    auto *button = new QPushButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TFrmDataLog::TFrmDataLog(const QString &recordDir, TSettings &settings, const quint8 &debugShow,
                         TfrmProgress *progress, TClock clock, QWidget *parent)
    : QDialog(parent), FRecordDir(recordDir), FSettings(settings), FDebugShow(debugShow), FProgress(progress),
      FClock(std::move(clock)), FModel(settings.Language)
{
    setObjectName(QStringLiteral("FrmDataLog"));
    BuildLayout();
}

void TFrmDataLog::BuildLayout()
{
    FViewModeBox = new QGroupBox(this);
    FViewModeBox->setObjectName(QStringLiteral("rdDataViewMode"));
    FViewMode = new QButtonGroup(this);
    auto *modeRow = new QHBoxLayout(FViewModeBox);
    for (int mode : {kViewMonth, kViewDay}) {
        auto *item = new QRadioButton(FViewModeBox);
        FViewMode->addButton(item, mode);
        modeRow->addWidget(item);
    }
    // Month view is the default, which is why the day field starts disabled below.
    FViewMode->button(kViewMonth)->setChecked(true);

    FFields = new LogFilterFields(this, "spedtYearD", "spedtMonthD", "spedtDateD");
    FFields->Day()->setEnabled(false);
    FSearch = Button("btnSearch", this);
    FRefresh = Button("btnRefresh", this);
    FLogSetting = Button("bsSkinButton2", this);
    FExport = Button("bsSkinButton1", this);
    FClearMonth = Button("btnClearMonthData", this);
    FTrend = Button("btnTrend", this);

    // The grid shares the window's model and sort state.
    FGrid = new LogGridView(FModel, FSort, this);
    FGrid->setObjectName(QStringLiteral("grdRecData"));
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    FDebugEdit = new QLineEdit(this);
    FDebugEdit->setObjectName(QStringLiteral("edt1"));
    FDebugEdit->setReadOnly(true);
    FDebugEdit->hide();

    auto *filterColumn = new QVBoxLayout;
    filterColumn->addWidget(FViewModeBox);
    filterColumn->addLayout(FFields->Row());
    auto *buttonsTop = new QHBoxLayout;
    buttonsTop->addWidget(FSearch);
    buttonsTop->addWidget(FRefresh);
    buttonsTop->addWidget(FLogSetting);
    auto *buttonsBottom = new QHBoxLayout;
    buttonsBottom->addWidget(FExport);
    buttonsBottom->addWidget(FClearMonth);
    buttonsTop->addWidget(FTrend);
    auto *buttons = new QVBoxLayout;
    buttons->addLayout(buttonsTop);
    buttons->addLayout(buttonsBottom);
    auto *top = new QHBoxLayout;
    top->addLayout(filterColumn, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FGrid, 1);
    FPendingLabel = MakePendingRecordsLabel(this);
    layout->addWidget(FPendingLabel);
    layout->addWidget(FDebugEdit);
    resize(1200, 600);

    // The day field is editable only in day view. In month view GetFilter ignores it anyway.
    connect(FViewMode, &QButtonGroup::idClicked, this,
            [this](int mode) { FFields->Day()->setEnabled(mode == kViewDay); });
    connect(FSearch, &QPushButton::clicked, this, &TFrmDataLog::LoadRecords);
    // Search and Refresh both rerun the load with the current fields.
    connect(FRefresh, &QPushButton::clicked, this, &TFrmDataLog::LoadRecords);
    connect(FLogSetting, &QPushButton::clicked, this, &TFrmDataLog::OpenLogSettings);
    connect(FExport, &QPushButton::clicked, this, &TFrmDataLog::ExportClick);
    connect(FClearMonth, &QPushButton::clicked, this, &TFrmDataLog::OpenMonthDeletion);
    connect(FTrend, &QPushButton::clicked, this, &TFrmDataLog::OpenTrend);
    // FDebugShow is held by reference, so a change made elsewhere takes effect at the next sort.
    connect(FGrid, &LogGridView::Sorted, this, [this] {
        FDebugEdit->setVisible(FDebugShow != 0);
        FDebugEdit->setText(FSort.DebugText());
        ReportModelError();
    });
}

void TFrmDataLog::ApplyLanguage()
{
    const bool zh = IsChineseLanguage(FSettings.Language);
    setWindowTitle(LanguageText(zh, "数据日志", "Data Log"));
    FViewModeBox->setTitle(LanguageText(zh, "查询方式", "Search Type"));
    FViewMode->button(kViewMonth)->setText(LanguageText(zh, "按月", "Month"));
    FViewMode->button(kViewDay)->setText(LanguageText(zh, "按日", "Date"));
    FFields->ApplyLanguage(zh);
    // Run here because the header titles' widths depend on the language.
    FitColumns();
    FSearch->setText(LanguageText(zh, "查询", "Search"));
    FRefresh->setText(LanguageText(zh, "刷新", "Refresh"));
    FLogSetting->setText(LanguageText(zh, "日志设定", "Log Setting"));
    FExport->setText(LanguageText(zh, "汇出", "Export"));
    FClearMonth->setText(LanguageText(zh, "清除月记录", "Clear Month Record"));
    FTrend->setText(LanguageText(zh, "趋势图", "Trend"));
}

void TFrmDataLog::FitColumns()
{
    // 130 and 60 pixels at the least, wider where the font needs it, so that
    // neither a time stamp nor a column title is cut.
    const QFontMetrics cells = FGrid->fontMetrics();
    const QFontMetrics titles = FGrid->horizontalHeader()->fontMetrics();
    constexpr int kPadding = 16;
    for (int column = 0; column < TDataLogModel::kColumnCount; ++column) {
        // For example, with a 100-pixel title the width is max(130, 116) = 130. If a time stamp
        // measures 150 pixels, the line below raises column 0 to 166.
        int width = std::max(column == 0 ? 130 : 60, titles.horizontalAdvance(FModel.GridHeaderText(column)) + kPadding);
        if (column == 0)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + kPadding);
        FGrid->setColumnWidth(column, width);
    }
}

void TFrmDataLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system, such as a restore from minimised, keep the user's
    // date and rows. Only a show by the program resets and reloads.
    if (event->spontaneous())
        return;
    ApplyLanguage();
    FFields->SetDate(TodayFields(FClock()));
    LoadRecords();
}

TRecFilter TFrmDataLog::GetFilter() const
{
    TRecFilter filter;
    filter.Year = static_cast<quint16>(FFields->Year()->value());
    filter.Month = static_cast<quint16>(FFields->Month()->value());
    // Day 0 asks for the whole month.
    filter.Day = FViewMode->checkedId() == kViewDay ? static_cast<quint16>(FFields->Day()->value()) : 0;
    filter.Addr = FFields->AddrFilter();
    filter.FileName = TRecFilter::MonthFilePath(FRecordDir, filter.Year, filter.Month);
    return filter;
}

void TFrmDataLog::SetFetch(TDataLogFetch fetch)
{
    FFetch = std::move(fetch);
    // orvand's logs are not this computer's to clear, nor does a console
    // write a data log of its own to set up.
    FClearMonth->setVisible(!FFetch);
    FLogSetting->setVisible(!FFetch);
}

bool TFrmDataLog::FetchPeriodOf(const TRecFilter &filter)
{
    if (!FFetch)
        return true;
    // Day 0 gives midnight on the 1st to midnight on the 1st of the next month. Day 15 gives
    // midnight on the 15th to midnight on the 16th.
    const QDate first(filter.Year, filter.Month, filter.Day != 0 ? filter.Day : 1);
    const QDate end = filter.Day != 0 ? first.addDays(1) : first.addMonths(1);
    // FFetching stays true while the fetch hook runs its event loop. It is restored when the scope
    // ends, even on an exception.
    const QScopedValueRollback fetching(FFetching, true);
    const TLogFetchResult result = FFetch(this, EncodeDateTime(first, QTime(0, 0)), EncodeDateTime(end, QTime(0, 0)),
                                          static_cast<std::uint8_t>(filter.Addr));
    // A cancel has an empty error, so it shows no message but still stops the load.
    if (!result.Ok && !result.Error.isEmpty())
        Prompts.ShowError(this, result.Error);
    return result.Ok;
}

void TFrmDataLog::ClearGrid()
{
    FModel.ClearGrid();
    FGrid->ShowUnsorted();
}

void TFrmDataLog::LoadRecords()
{
    if (FFetching)
        return; // the period asked for before is still on its way
    ClearGrid();
    // The pending count is shown even when the fetch below fails.
    ShowPendingRecords(FPendingLabel, PendingCount(), IsChineseLanguage(FSettings.Language));
    const TRecFilter filter = GetFilter();
    if (!FetchPeriodOf(filter))
        return;
    // A month of a busy site takes a while to read: show how far it has got.
    QProgressDialog progress(windowTitle(), QString(), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    progress.setAutoReset(false);
    FModel.Load(filter, [&progress](qint64 done, qint64 total) {
        // Progress is scaled to 0 to 1000. A zero total is skipped to avoid dividing by it, and
        // 250 done of 1000 shows 250.
        if (total > 0)
            progress.setValue(static_cast<int>(done * 1000 / total));
    });
    FGrid->ShowUnsorted();
    // Reset hides the progress window now that loading is done.
    progress.reset();
    ReportModelError();
}

void TFrmDataLog::ReportModelError()
{
    if (!FModel.LastError().isEmpty())
        Prompts.ShowError(this, FModel.LastError());
}

void TFrmDataLog::ExportClick()
{
    try {
        // An exception from the export is shown as an error instead of leaving this slot.
        ExportGridCsv(this, FModel, FGrid->ShownColumns(), FSettings.Language, Prompts, FProgress);
    } catch (const std::exception &error) {
        Prompts.ShowError(this, QString::fromUtf8(error.what()));
    }
}

void TFrmDataLog::OpenLogSettings()
{
    TFrmDataLogSet window(FSettings, this);
    RunModal(window);
}

void TFrmDataLog::OpenMonthDeletion()
{
    // The deletion window calls back to reload this grid.
    TFrmDelDataRec window(FRecordDir, FSettings.Language, [this] { LoadRecords(); }, this);
    window.Prompts = Prompts;
    RunModal(window);
}

void TFrmDataLog::OpenTrend()
{
    // The device and day of the row the user picked; without one, those of
    // the filter fields.
    std::uint8_t addr = static_cast<std::uint8_t>(FFields->Addr()->value());
    const TRecFilter filter = GetFilter();
    // In month view the day is 0, and the trend opens at the 1st of the month.
    TDateTime at = EncodeDateTime(QDate(filter.Year, filter.Month, std::max<int>(filter.Day, 1)), QTime(0, 0));
    const QModelIndex current = FGrid->currentIndex();
    // The row must lie within the model's rows before its record is read.
    if (current.isValid() && current.row() < FModel.RowNo()) {
        const TDataRec rec = FModel.RecordShownAt(current.row());
        addr = rec.Addr;
        at = rec.Time;
    }
    TFrmTrend window(FRecordDir, FSettings.Language, addr, at, FProgress, this);
    window.Prompts = Prompts;
    // The trend window fetches through the same hook, if there is one.
    window.SetFetch(FFetch);
    RunModal(window);
}
