#pragma once

#include "gui/log/LogFetch.h"
#include "gui/log/TFrmGridExport.h"
#include "log/DateTime.h"
#include "log/TDataLogModel.h"
#include "log/TGridSortState.h"
#include "log/TRecFilter.h"

#include <QDialog>

#include <functional>

class LogFilterFields;
class LogGridView;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmProgress;
struct TSettings;

// The data log viewer: the samples of one month file, the whole month or one
// day, for all devices or one, in fifteen columns; sortable and exportable,
// with the doors to the data log settings and the month deletion windows.
class TFrmDataLog : public QDialog {
    Q_OBJECT
public:
    // `debugShow`: the Trace window's switch of the debug displays.
    TFrmDataLog(const QString &recordDir, TSettings &settings, const quint8 &debugShow,
                TfrmProgress *progress = nullptr, TClock clock = LocalNow, QWidget *parent = nullptr);

    TLogWindowPrompts Prompts = TLogWindowPrompts::Dialogs();
    // How many samples the data log holds in memory because the disk did
    // not take them; the list says so under the grid.
    std::function<std::size_t()> PendingCount = [] { return std::size_t{0}; };
    // Shows a window modally; tests answer it without blocking.
    std::function<void(QDialog &)> RunModal = [](QDialog &dialog) { dialog.exec(); };

    // Makes the period of the filter available before it is read (a
    // console's fetch from orvand); without it the files are read as they
    // stand. The month deletion is then hidden: the files are only a copy,
    // and the log is not this program's to delete.
    void SetFetch(TDataLogFetch fetch);

    void ApplyLanguage();
    TRecFilter GetFilter() const;
    void LoadRecords();
    void ClearGrid();
    void ExportClick();
    void OpenLogSettings();
    void OpenMonthDeletion();
    // The trend window for the device and day of the selected row.
    void OpenTrend();

    const TDataLogModel &Model() const { return FModel; }
    const TGridSortState &SortState() const { return FSort; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildLayout();
    void FitColumns();
    // A load or sort the memory did not suffice for.
    void ReportModelError();
    // False when the filter's period could not be made available (said so).
    bool FetchPeriodOf(const TRecFilter &filter);

    QString FRecordDir;
    TSettings &FSettings;
    const quint8 &FDebugShow;
    TfrmProgress *FProgress;
    TClock FClock;
    TDataLogFetch FFetch;
    bool FFetching = false;

    TDataLogModel FModel;
    TGridSortState FSort{true};

    QGroupBox *FViewModeBox;
    QButtonGroup *FViewMode;
    LogFilterFields *FFields;
    QPushButton *FSearch;
    QPushButton *FRefresh;
    QPushButton *FLogSetting;
    QPushButton *FExport;
    QPushButton *FClearMonth;
    QPushButton *FTrend;
    QLabel *FPendingLabel;
    LogGridView *FGrid;
    QLineEdit *FDebugEdit;
};
