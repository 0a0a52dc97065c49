/*
 * A top-level window that shows the selected unit's parameters in read-only boxes inside two
 * disabled group boxes. AddValue builds each caption and box pair and records the box in FBoxes
 * under its object name. On each one-second tick the timer either fills those boxes from
 * UserSetTexts::ValueTexts or clears them, as ShowsValues decides from the port state and the
 * unit's record. The timer starts when the window is shown or activated and stops when it closes.
 * The Set button chain (password prompt, route check, then TFrmDataSet) runs through RunModal,
 * which tests can replace.
 */
#include "gui/control/TFrmUserSet.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"
#include "control/UserSetTexts.h"
#include "gui/control/TFrmDataSet.h"
#include "gui/control/TfrmPSW.h"
#include "gui/widgets/CaptionApplier.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


} // namespace

TFrmUserSet::TFrmUserSet(TMonitorState &state, TControlRoute &route, std::function<bool()> portOpened,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), FState(state), FRoute(route), FPortOpened(std::move(portOpened)),
      FSet(new QPushButton(this))
{
    setObjectName(QStringLiteral("FrmUserSet"));
    FSet->setObjectName(QStringLiteral("btnSet"));
    // The default RunModal blocks in exec until the window closes. The callers read the result
    // afterwards.
    RunModal = [](QDialog &window) { window.exec(); };

    auto *top = new QHBoxLayout;
    top->addWidget(FSet);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(BuildGroup1());
    layout->addWidget(BuildGroup2());
    // The window takes the size its captions need in the current language
    // and with or without the operation mode; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Ticks every kTimerInterval, which is 1000 ms.
    FTimer1.setInterval(kTimerInterval);
    connect(&FTimer1, &QTimer::timeout, this, &TFrmUserSet::Timer1Timer);
    connect(FSet, &QPushButton::clicked, this, &TFrmUserSet::btnSetClick);

    // Creation: empty boxes, timer off; the pre-alarm time and the Set
    // button stay hidden for the whole run.
    ClearValues();
    // Found by the object names given in BuildGroup2's table, so these names must match that
    // table.
    for (const char *name : {"lbPreAlarm", "edtPreAlarm"})
        findChild<QWidget *>(QLatin1String(name))->hide();
    FSet->hide();
    // Hidden until a refresh finds a model for which OperationModeShown is true.
    FOutput->hide();
    ApplyLanguage();
}

// Logical column c puts its caption in grid column 2c and its box in 2c+1. For example, column 1
// at row 3 takes cells (3,2) and (3,3). The box is registered in FBoxes under its name, and a
// later box with the same name replaces that entry.
QLineEdit *TFrmUserSet::AddValue(QGridLayout *grid, int row, int column, const char *label, const char *box)
{
    // For a layout installed on a widget this is that widget, so group 1's boxes belong to
    // GroupBox1 and the output box's belong to grpOutput.
    QWidget *owner = grid->parentWidget();
    auto *caption = new QLabel(owner);
    caption->setObjectName(QLatin1String(label));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *value = new QLineEdit(owner);
    value->setObjectName(QLatin1String(box));
    value->setReadOnly(true);
    value->setFixedWidth(110);
    grid->addWidget(caption, row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    // ShowValues looks boxes up with at(), so every name that ValueTexts returns must be
    // registered here.
    FBoxes[box] = value;
    return value;
}

QWidget *TFrmUserSet::BuildGroup1()
{
    FGroup1 = new QGroupBox(this);
    FGroup1->setObjectName(QStringLiteral("GroupBox1"));
    FGroup1->setEnabled(false); // read-only: the window writes nothing back
    auto *grid = new QGridLayout(FGroup1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Indexed as [column][row][caption name, box name]. The loops below walk the first column top
    // to bottom and then the second.
    const char *const columns[2][5][2] = {
        {{"Label2", "edtSetMode"}, {"Label3", "edtVoltLevel"}, {"Label4", "edtFreqLevel"},
         {"Label5", "edtParaNum"}, {"Label6", "edtRedunNum"}},
        {{"Label8", "edtBpsFreq"}, {"Label9", "edtBpsVMax"}, {"Label10", "edtBpsVMin"},
         {"Label11", "edtOutputVFine"}, {"Label1", "edtSysID"}},
    };
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 5; ++row)
            AddValue(grid, row, column, columns[column][row][0], columns[column][row][1]);
    // The buzzer pair sits in logical column 2 (grid columns 4 and 5) on row 0.
    AddValue(grid, 0, 2, "lbBuzzer", "edtBuzzer");

    FOutput = new QGroupBox(FGroup1);
    FOutput->setObjectName(QStringLiteral("grpOutput"));
    auto *output = new QGridLayout(FOutput);
    AddValue(output, 0, 0, "lblOptMode", "edtOptVolt");
    // The operation-mode group spans rows 1 and 2 of grid columns 4 and 5, below the buzzer.
    grid->addWidget(FOutput, 1, 4, 2, 2, Qt::AlignTop);
    grid->setColumnMinimumWidth(2, 12);
    return FGroup1;
}

QWidget *TFrmUserSet::BuildGroup2()
{
    FGroup2 = new QGroupBox(this);
    FGroup2->setObjectName(QStringLiteral("GroupBox2"));
    FGroup2->setEnabled(false);
    auto *grid = new QGridLayout(FGroup2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const char *const columns[2][5][2] = {
        {{"Label15", "edtBattNum"}, {"Label20", "edtBattCap"}, {"Label19", "edtBattGroup"},
         {"Label17", "edtBattBoostV"}, {"Label21", "edtBattFloat"}},
        {{"Label18", "edtEodV"}, {"lbPreAlarm", "edtPreAlarm"}, {"Label24", "edtBoostLast"},
         {"Label22", "edtMaxChgCurr"}, {"lbBoostChg", "edtBoostChg"}},
    };
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 5; ++row)
            AddValue(grid, row, column, columns[column][row][0], columns[column][row][1]);
    grid->setColumnStretch(4, 1);
    return FGroup2;
}

void TFrmUserSet::ApplyLanguage()
{
    ApplyCaptions(this, UserSetTexts::Captions(FState.Settings.Language));
}

void TFrmUserSet::ClearValues()
{
    for (auto &[name, box] : FBoxes)
        box->clear();
}

void TFrmUserSet::ShowValues()
{
    // Read at each refresh, so the boxes follow a change of selection in the main window.
    const TUpsInfo &rec = FState.UpsInfo[FState.Selection.GetSelDevAddr()];
    for (const UserSetTexts::TValueText &value : UserSetTexts::ValueTexts(rec.Para, FState.Settings.Language))
        FBoxes.at(value.Box)->setText(value.Text);
    // Checked at every refresh, so the output group appears or disappears with the model name.
    FOutput->setVisible(UserSetTexts::OperationModeShown(FState.ModelName));
}

void TFrmUserSet::Timer1Timer()
{
    // Diagnostics record the timer's interval and count every tick.
    FState.DiagCounters[TDiagCounters::UserSetInterval] = FTimer1.interval();
    ++FState.DiagCounters[TDiagCounters::UserSetTicks];
    const TUpsInfo &rec = FState.UpsInfo[FState.Selection.GetSelDevAddr()];
    // When ShowsValues is false the boxes are emptied, so values from an earlier state are not
    // left on show.
    if (UserSetTexts::ShowsValues(FPortOpened(), rec)) {
        ShowValues();
        // Enabled only while this window is the active one.
        FSet->setEnabled(isActiveWindow());
    } else {
        ClearValues();
        FSet->setEnabled(false);
    }
}

void TFrmUserSet::btnSetClick()
{
    TfrmPSW prompt(FState.ModelName, FState.Settings.Language, this);
    RunModal(prompt);
    // Goes on only when the password was accepted and the route is ready for the selected unit.
    if (prompt.result() != QDialog::Accepted || !FRoute.Ready(FState.Selection.GetSelDevAddr()))
        return;
    // A fresh parameter window for each click, destroyed when this method returns.
    TFrmDataSet window(FState, FRoute, FPortOpened, this);
    RunModal(window);
}

void TFrmUserSet::showEvent(QShowEvent *event)
{
    ApplyLanguage();
    // Started here as well as on activation: a window manager that does not
    // hand the focus to a new window would otherwise leave the boxes empty.
    FTimer1.start();
    QWidget::showEvent(event);
}

void TFrmUserSet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // start() on a running timer restarts it, so each activation puts the next tick a full
        // interval away.
        FTimer1.start();
        ApplyLanguage();
    }
    QWidget::changeEvent(event);
}

void TFrmUserSet::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: it is not deleted on close, and the
    // same instance opens again.
    FTimer1.stop();
    // With the timer stopped, a hidden window does no refresh work until it is shown again.
    QWidget::closeEvent(event);
}
