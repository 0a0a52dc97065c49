/*
 * A small fixed-width dialog, centred on the primary screen, that turns the selected unit's output
 * on or off. Two radio buttons sit in a button group with ids 0 (On) and 1 (Off). OK sends
 * SwitchOutput with true for id 0, and does nothing while neither is checked. The event override
 * reapplies captions whenever the dialog is activated. It rejects the dialog when it loses
 * activation to another window of this program.
 */
#include "gui/control/TfrmTrunOn.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"
#include "model/TextLanguage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmTrunOn::TfrmTrunOn(TMonitorState &state, TControlRoute &route, QWidget *parent)
    : QDialog(parent), FState(state), FRoute(route), FTitle(new QLabel(this)), FChoice(new QGroupBox(this)),
      FChoices(new QButtonGroup(this)), FOn(new QRadioButton(FChoice)), FOff(new QRadioButton(FChoice)),
      FSure(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmTrunOn"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FTitle->setObjectName(QStringLiteral("pnl1"));
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setFrameShape(QFrame::StyledPanel);
    FTitle->setMinimumHeight(36);
    QFont titleFont = FTitle->font();
    titleFont.setBold(true);
    // The title is bold and 1.2 times the default point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    FTitle->setFont(titleFont);
    FChoice->setObjectName(QStringLiteral("rg1"));
    FOn->setObjectName(QStringLiteral("rg1Item0"));
    FOff->setObjectName(QStringLiteral("rg1Item1"));
    // btnSureClick relies on these ids: 0 maps to on and 1 to off.
    FChoices->addButton(FOn, 0);
    FChoices->addButton(FOff, 1);
    FSure->setObjectName(QStringLiteral("btnSure"));
    FSure->setAutoDefault(false);
    FSure->setMinimumWidth(96);

    auto *choiceLayout = new QHBoxLayout(FChoice);
    choiceLayout->addStretch(1);
    choiceLayout->addWidget(FOn);
    choiceLayout->addSpacing(24);
    choiceLayout->addWidget(FOff);
    choiceLayout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FSure);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(FTitle);
    layout->addWidget(FChoice);
    layout->addLayout(buttons);
    ApplyLanguage();
    // The width is fixed at 300 pixels and the height at what the layout needs.
    setFixedSize(300, sizeHint().height());
    // Centred on the primary screen's usable area. Without a primary screen it stays where Qt
    // places it.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(FSure, &QPushButton::clicked, this, &TfrmTrunOn::btnSureClick);
}

void TfrmTrunOn::ApplyLanguage()
{
    // English only for the setting 0, unlike the other windows.
    const bool zh = FState.Settings.Language != 0;
    setWindowTitle(LanguageText(zh, "用户控制", "Remote Control"));
    FTitle->setText(LanguageText(zh, "遥控", "Turn  On/Off  UPS"));
    FOn->setText(LanguageText(zh, "开机", "On"));
    FOff->setText(LanguageText(zh, "关机", "Off"));
    FSure->setText(LanguageText(zh, "确定", "OK"));
}

void TfrmTrunOn::btnSureClick()
{
    const int choice = FChoices->checkedId();
    // checkedId is -1 while no radio button is checked.
    if (choice < 0)
        return;
    // Id 0 (On) sends true and id 1 (Off) sends false, to the unit selected at the click.
    FRoute.SwitchOutput(FState.Selection.GetSelDevAddr(), choice == 0);
}

bool TfrmTrunOn::event(QEvent *event)
{
    // A non-null active window after deactivation means focus went to another window of this
    // program, so the dialog closes. Focus leaving for another program keeps it open.
    if (event->type() == QEvent::WindowActivate)
        ApplyLanguage();
    else if (event->type() == QEvent::WindowDeactivate && isVisible() && QApplication::activeWindow() != nullptr)
        reject(); // another window of the program took over, not another program

    // The base handler still sees every event, including the ones handled above.
    return QDialog::event(event);
}
