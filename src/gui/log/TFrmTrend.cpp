/*
 * Plots one unit's logged values over a day, a week, a month or a free range. ShowClick turns the
 * period controls into a span, sets the plot's view to it, and loads a series at a resolution
 * suited to the span's length. Each zoom or pan restarts a single-shot timer, and after 250 ms of
 * rest ReloadForView reads again only if the view has left the loaded span or needs another
 * resolution. Load may run the fetch first, then reads through FQuery behind a progress window
 * that can stop it. The plot is handed a pointer to the member FSeries, and setSeries is called
 * again after each replacement.
 */
#include "gui/log/TFrmTrend.h"

#include "gui/log/TfrmProgress.h"
#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/TrendPlot.h"
#include "log/ELogFileError.h"
#include "log/TDataLogModel.h"
#include "log/TTrendGrid.h"
#include "log/TrendTexts.h"
#include "model/TextLanguage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

namespace {

// A load shorter than this shows no progress window at all.
constexpr int kProgressAfterMs = 300;
// A zoom or pan reads again once the mouse has rested this long.
constexpr int kReloadAfterMs = 250;
// What is read around the view, so that a short pan needs no new read.
constexpr double kMarginOfView = 0.1;

// One flag per value, in series index order. The first nine values are shown at first, the last
// four hidden.
const bool kShownAtFirst[kTrendValueCount] = {true, true, true, true, true, true, true, true, true,
                                              false, false, false, false};

// Sets the object name and returns the same typed pointer, so a widget can be created and named in
// one expression.
template <typename W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TFrmTrend::TFrmTrend(const QString &recordDir, quint8 language, std::uint8_t addr, TDateTime at,
                     TfrmProgress *progress, QWidget *parent)
    : QDialog(parent), FRecordDir(recordDir), FLanguage(language), FProgress(progress), FQuery(recordDir)
{
    setObjectName(QStringLiteral("FrmTrend"));
    // SavePngClick asks through this function object rather than calling the dialog itself.
    AskPngFileName = [](QWidget *owner) {
        return QFileDialog::getSaveFileName(owner, QString(), QString(), QStringLiteral(".png (*.png)"));
    };
    BuildLayout();
    const TDateTimeParts parts = DecodeDateTime(at);
    // A date that does not decode falls back to today.
    FDate->setDate(parts.Date.isValid() ? parts.Date : QDate::currentDate());
    // The range fields start one day either side of the date: for date D, from D-1 00:00 to D+1
    // 00:00.
    FFrom->setDateTime(QDateTime(FDate->date().addDays(-1), QTime(0, 0)));
    FTo->setDateTime(QDateTime(FDate->date().addDays(1), QTime(0, 0)));
    FAddr->setValue(addr);
    // Load takes the address from FSeries, not from the spin box, so it is set here too.
    FSeries.Addr = addr;
    UpdateFieldStates();
}

void TFrmTrend::BuildLayout()
{
    FPlot = Named(new TrendPlot(this), "plotTrend");
    std::vector<TrendPlot::Pane> panes;
    for (const TTrendPaneTexts &pane : TrendPanes(FLanguage))
        panes.push_back({pane.Title, pane.Values});
    FPlot->setPanes(std::move(panes));
    FPlot->setNoDataText(TrendNoDataText(FLanguage));
    for (int value = 0; value < kTrendValueCount; ++value) {
        // Series names come from the data log's column headers, so the plot and the data log grid
        // use the same words.
        FPlot->setSeriesName(value, TDataLogModel::HeaderText(TrendValueColumn(value), FLanguage));
        FPlot->setSeriesVisible(value, kShownAtFirst[value]);
    }
    FStatus = Named(new QLabel(this), "lblStatus");
    FReloadTimer = Named(new QTimer(this), "tmrReload");
    // Being single-shot and restarted on every view change, the timer fires once, 250 ms after the
    // last change.
    FReloadTimer->setSingleShot(true);
    FReloadTimer->setInterval(kReloadAfterMs);

    auto *side = new QVBoxLayout;
    side->addWidget(BuildPeriodBox());
    side->addWidget(BuildSeriesBox(), 1);
    auto *main = new QHBoxLayout;
    main->addLayout(side);
    main->addWidget(FPlot, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addWidget(FStatus);
    resize(1180, 700);

    connect(FPeriod, &QButtonGroup::idClicked, this, [this] { UpdateFieldStates(); });
    connect(FShow, &QPushButton::clicked, this, &TFrmTrend::ShowClick);
    connect(FResetZoom, &QPushButton::clicked, this, &TFrmTrend::ResetZoom);
    connect(FSavePng, &QPushButton::clicked, this, &TFrmTrend::SavePngClick);
    connect(FExport, &QPushButton::clicked, this, &TFrmTrend::ExportClick);
    connect(FPlot, &TrendPlot::viewRangeChanged, this, [this] { FReloadTimer->start(); });
    connect(FPlot, &TrendPlot::resetRequested, this, &TFrmTrend::ResetZoom);
    connect(FReloadTimer, &QTimer::timeout, this, &TFrmTrend::ReloadForView);
}

QWidget *TFrmTrend::BuildPeriodBox()
{
    auto *box = Named(new QGroupBox(this), "rdPeriod");
    FPeriod = new QButtonGroup(this);
    const char *const names[] = {"rdPeriodDay", "rdPeriodWeek", "rdPeriodMonth", "rdPeriodRange"};
    auto *grid = new QGridLayout(box);
    // Names are indexed by period, so periods run 0 to 3. With that, period / 2 and period % 2
    // place Day, Week, Month and Range in a two-by-two block.
    for (int period = kPeriodDay; period <= kPeriodRange; ++period) {
        auto *item = Named(new QRadioButton(box), names[period]);
        FPeriod->addButton(item, period);
        grid->addWidget(item, period / 2, period % 2);
    }
    FPeriod->button(kPeriodDay)->setChecked(true);

    FDate = Named(new QDateEdit(box), "dtpDate");
    FDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    FDate->setCalendarPopup(true);
    FFrom = Named(new QDateTimeEdit(box), "dtpFrom");
    FTo = Named(new QDateTimeEdit(box), "dtpTo");
    for (QDateTimeEdit *edit : {FFrom, FTo}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
    }
    FAddr = Named(new QSpinBox(box), "SpinAddr");
    // Unit addresses are limited to 1 to 254.
    FAddr->setRange(1, 254);
    FShow = Named(new QPushButton(box), "btnShow");
    FResetZoom = Named(new QPushButton(box), "btnResetZoom");
    FSavePng = Named(new QPushButton(box), "btnSavePng");
    FExport = Named(new QPushButton(box), "btnExport");

    // Rows start at 2, below the two rows of period buttons.
    int row = 2;
    auto addRow = [&](const char *labelName, QWidget *field) {
        grid->addWidget(Named(new QLabel(box), labelName), row, 0);
        grid->addWidget(field, row++, 1);
    };
    addRow("lblAddr", FAddr);
    addRow("lblDate", FDate);
    addRow("lblFrom", FFrom);
    addRow("lblTo", FTo);
    grid->addWidget(FShow, row, 0);
    grid->addWidget(FResetZoom, row++, 1);
    grid->addWidget(FSavePng, row, 0);
    grid->addWidget(FExport, row, 1);
    return box;
}

QWidget *TFrmTrend::BuildSeriesBox()
{
    auto *box = Named(new QGroupBox(this), "grpSeries");
    auto *column = new QVBoxLayout(box);
    for (int value = 0; value < kTrendValueCount; ++value) {
        auto *check = Named(new QCheckBox(box), TrendValueControlName(value));
        check->setChecked(kShownAtFirst[value]);
        // The text color matches the series color, so the check boxes also act as the legend.
        QPalette palette = check->palette();
        palette.setColor(QPalette::WindowText, TrendPlot::seriesColor(value));
        check->setPalette(palette);
        // A toggle changes only what is drawn; nothing is read again.
        connect(check, &QCheckBox::toggled, this, [this, value](bool on) { FPlot->setSeriesVisible(value, on); });
        FValueBoxes[static_cast<std::size_t>(value)] = check;
        column->addWidget(check);
    }
    column->addStretch(1);
    return box;
}

void TFrmTrend::ApplyLanguage()
{
    ApplyCaptions(this, TrendWindowCaptions(FLanguage));
}

void TFrmTrend::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows from the window system do not reload; only a show requested by the program
    // does.
    if (event->spontaneous())
        return;
    ApplyLanguage();
    ShowClick();
}

void TFrmTrend::UpdateFieldStates()
{
    // Range uses From and To; every other period uses only the date.
    const bool range = FPeriod->checkedId() == kPeriodRange;
    FDate->setEnabled(!range);
    FFrom->setEnabled(range);
    FTo->setEnabled(range);
}

void TFrmTrend::SetPeriod(TPeriod period)
{
    FPeriod->button(period)->setChecked(true);
    UpdateFieldStates();
}

std::pair<TDateTime, TDateTime> TFrmTrend::Period() const
{
    const QDate date = FDate->date();
    auto day = [](const QDate &d) { return EncodeDateTime(d, QTime(0, 0)); };
    switch (FPeriod->checkedId()) {
    case kPeriodWeek:
        return {day(date.addDays(-6)), day(date.addDays(1))}; // the seven days up to the date's end
    case kPeriodMonth: {
        // Any day of a month gives the span from that month's first day to the first day of the
        // next month.
        const QDate first(date.year(), date.month(), 1);
        return {day(first), day(first.addMonths(1))};
    }
    case kPeriodRange: {
        const QDateTime from = FFrom->dateTime();
        const QDateTime to = FTo->dateTime();
        const TDateTime a = EncodeDateTime(from.date(), from.time());
        const TDateTime b = EncodeDateTime(to.date(), to.time());
        // A To earlier than From is swapped. Equal times stay equal and are widened in ShowClick.
        return {std::min(a, b), std::max(a, b)};
    }
    default:
        return {day(date), day(date.addDays(1))};
    }
}

void TFrmTrend::ShowClick()
{
    FShownPeriod = Period();
    // An empty span would give nothing to draw, so the end is moved 1.0 / 24 past the start.
    if (!(FShownPeriod.second > FShownPeriod.first))
        FShownPeriod.second = FShownPeriod.first + 1.0 / 24;
    FSeries.Addr = static_cast<std::uint8_t>(FAddr->value());
    // Value ranges are reset so the axes fit the newly loaded data.
    FPlot->resetValueRanges();
    FPlot->setViewRange(FShownPeriod.first, FShownPeriod.second);
    Load(FShownPeriod.first, FShownPeriod.second, TTrendQuery::ResolutionFor(FShownPeriod.first, FShownPeriod.second));
}

void TFrmTrend::ResetZoom()
{
    // Stopping the timer keeps a pending debounce from reading a second time.
    FReloadTimer->stop();
    FPlot->resetValueRanges();
    FPlot->setViewRange(FShownPeriod.first, FShownPeriod.second);
    ReloadForView();
}

void TFrmTrend::ReloadForView()
{
    FReloadTimer->stop();
    const TDateTime from = FPlot->viewFrom();
    const TDateTime to = FPlot->viewTo();
    const TTrendResolution wanted = TTrendQuery::ResolutionFor(from, to);
    // No read happens when the resolution is unchanged and the view lies inside the loaded span;
    // for example, a view of 12 to 18 inside a loaded 10 to 20. Only the status line changes.
    if (wanted == FSeries.Resolution && from >= FSeries.From && to <= FSeries.To) {
        UpdateStatus();
        return;
    }
    // A view 10 units wide gets a margin of 1, so 1 unit is read on each side beyond it.
    const double margin = (to - from) * kMarginOfView;
    Load(from - margin, to + margin, wanted);
}

void TFrmTrend::Load(TDateTime from, TDateTime to, TTrendResolution resolution)
{
    if (FFetching)
        return; // a period asked for before is still on its way
    QElapsedTimer timer;
    timer.start();
    if (FFetch) {
        const QScopedValueRollback fetching(FFetching, true);
        const TLogFetchResult result = FFetch(this, from, to, FSeries.Addr);
        if (!result.Ok) {
            // An empty Error keeps the current series. Any other error empties the series but
            // keeps its address, so the plot shows no data and the next load asks for the same
            // unit.
            if (result.Error.isEmpty())
                return; // cancelled: what was shown stays
            const std::uint8_t addr = FSeries.Addr;
            FSeries = TTrendSeries{};
            FSeries.Addr = addr;
            FPlot->setSeries(&FSeries);
            UpdateStatus();
            Prompts.ShowError(this, result.Error);
            return;
        }
    }
    // The bar counts in thousandths and appears only after 300 ms. Auto-reset is off so the window
    // does not close at 1000 on its own; reset() closes it on each path below.
    QProgressDialog progress(windowTitle(), LanguageText(IsChineseLanguage(FLanguage), "取消", "Cancel"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    progress.setAutoReset(false);
    std::optional<TTrendSeries> series;
    try {
        series = FQuery.Load(FSeries.Addr, from, to, resolution,
                             [&](TTrendQuery::TStep step, const QString &month, qint64 done, qint64 total) {
                                 progress.setLabelText(TrendStepText(step, month, FLanguage));
                                 // A total of 0 leaves the bar where it is and avoids dividing by
                                 // zero; done 3 of total 12 gives 250.
                                 if (total > 0)
                                     progress.setValue(static_cast<int>(done * 1000 / total));
                                 // Returning false tells the query to stop. A stopped load yields
                                 // no series, and the previous one stays.
                                 return !progress.wasCanceled();
                             });
    } catch (const ELogFileError &error) {
        // Only ELogFileError is caught here. The progress window is closed before the message so
        // it does not stay over it.
        progress.reset();
        Prompts.ShowError(this, QString::fromUtf8(error.what()));
        return;
    }
    progress.reset();
    if (!series)
        return; // stopped: what was shown stays
    FSeries = std::move(*series);
    FPlot->setSeries(&FSeries);
    // repaint draws now, before the status text is set.
    FPlot->repaint();
    // The time includes the fetch as well as the read, in milliseconds with a fraction.
    FLastLoadMs = timer.nsecsElapsed() / 1e6;
    UpdateStatus();
}

void TFrmTrend::UpdateStatus()
{
    // The status line shows the resolution, the point count, the view's start and end, and the
    // load time.
    FStatus->setText(QStringLiteral("%1 · %2 · %3 — %4 · %5")
                         .arg(TrendResolutionText(FSeries.Resolution, FLanguage),
                              TrendPointsText(static_cast<qsizetype>(FSeries.Points.size()), FLanguage),
                              FormatTrendTime(FPlot->viewFrom()), FormatTrendTime(FPlot->viewTo()),
                              TrendDrawnText(FLastLoadMs, FLanguage)));
}

void TFrmTrend::SavePngClick()
{
    const QString path = AskPngFileName(this);
    // An empty path, as from a cancelled dialog, saves nothing.
    if (path.isEmpty())
        return;
    // grab renders the plot at its current on-screen size.
    if (!FPlot->grab().save(path, "PNG"))
        Prompts.ShowError(this, TrendSaveFailedText(path, FLanguage));
}

void TFrmTrend::ExportClick()
{
    ReloadForView(); // a zoom just made may not have been read yet
    // The grid covers only the current view, not the whole loaded span with its margins.
    const TTrendGrid grid(FSeries, FPlot->viewFrom(), FPlot->viewTo(), FLanguage);
    std::vector<int> columns(static_cast<std::size_t>(grid.GridColumnCount()));
    // Every grid column from 0 to GridColumnCount - 1 is exported, in order.
    std::iota(columns.begin(), columns.end(), 0);
    try {
        ExportGridCsv(this, grid, columns, FLanguage, Prompts, FProgress);
    } catch (const std::exception &error) {
        Prompts.ShowError(this, QString::fromUtf8(error.what()));
    }
}
