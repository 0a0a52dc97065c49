/*
 * A fixed-size dialog with a seconds box and two buttons that starts or cancels a battery
 * self-test on the unit selected at the moment of the click. The Start button parses the box
 * through ControlCommands::TestSeconds. A rejected value only shows a message. An accepted one is
 * passed to the route's BatteryTest, and Cancel sends the same command with zero seconds. Captions
 * are re-read on every show. ShowMessage can be replaced, so a test never needs a message box.
 */
#include "gui/control/TFrmTest.h"

#include "app/TMonitorState.h"
#include "control/ControlCommands.h"
#include "control/TControlRoute.h"
#include "gui/widgets/DigitKeyFilter.h"
#include "model/TextLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

TFrmTest::TFrmTest(TMonitorState &state, TControlRoute &route, QWidget *parent)
    : QDialog(parent), FState(state), FRoute(route), FLabel(new QLabel(this)), FTime(new QLineEdit(QStringLiteral("60"), this)),
      FStart(new QPushButton(this)), FCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FLabel->setObjectName(QStringLiteral("Label1"));
    FTime->setObjectName(QStringLiteral("Edit1"));
    FStart->setObjectName(QStringLiteral("Button1"));
    FCancel->setObjectName(QStringLiteral("Button2"));
    DigitKeyFilter::Install(FTime, false);
    for (QPushButton *button : {FStart, FCancel}) {
        // With auto-default off, pressing Enter in the time box does not press either button by
        // itself.
        button->setAutoDefault(false);
        button->setMinimumWidth(110);
    }

    // Default message hook: an information box titled with the window's current title.
    ShowMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(16);
    layout->addWidget(FLabel, 0, 0);
    layout->addWidget(FTime, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FStart);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    ApplyLanguage();
    // At least 320 pixels wide and exactly as tall as the layout needs. The fixed size keeps the
    // user from resizing it.
    setFixedSize(std::max(320, sizeHint().width()), sizeHint().height());

    connect(FStart, &QPushButton::clicked, this, &TFrmTest::Button1Click);
    connect(FCancel, &QPushButton::clicked, this, &TFrmTest::Button2Click);
}

void TFrmTest::showEvent(QShowEvent *event)
{
    // Captions are reapplied on each show, so a language changed since the last opening takes
    // effect.
    ApplyLanguage();
    QDialog::showEvent(event);
}

void TFrmTest::ApplyLanguage()
{
    const bool zh = IsChineseLanguage(FState.Settings.Language);
    setWindowTitle(LanguageText(zh, "电池自检", "Battery Test"));
    FLabel->setText(LanguageText(zh, "自检时间（秒）", "Test Time(Sec)"));
    FStart->setText(LanguageText(zh, "电池自检", "Battery Test"));
    FCancel->setText(LanguageText(zh, "取消自检", "Cancel Test"));
}

void TFrmTest::Button1Click()
{
    // TestSeconds yields no value for text it rejects. In that case nothing reaches the route.
    const std::optional<qint32> seconds = ControlCommands::TestSeconds(FTime->text());
    if (!seconds) {
        ShowMessage(ControlCommands::TestTimeInvalidText());
        return;
    }
    QueueTest(*seconds);
}

void TFrmTest::Button2Click()
{
    // Cancel is the test command with a duration of zero seconds.
    QueueTest(0);
}

void TFrmTest::QueueTest(qint64 seconds)
{
    // The address is read at this moment, so the command goes to whatever unit is selected when
    // the button is pressed.
    FRoute.BatteryTest(FState.Selection.GetSelDevAddr(), seconds);
}
