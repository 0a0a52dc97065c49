/*
 * A dialog that edits the shared settings: where the monitor's data comes from (this computer's
 * port, or orvand URLs), port, baud rate, protocol, poll pace and autostart. Each non-spontaneous
 * show runs FormShow, which captions the window, selects the stored values and enables only the
 * fields of the chosen source. Changing the source combo re-runs ShowSourceFields. Save first
 * validates the choices and, when orvand is chosen, the URL list, and writes them into FSettings.
 * It then runs the autostart, port, layout and file steps in that order through Step, and closes
 * only if none throws.
 */
#include "gui/app/TFrmSoftwarePara.h"

#include "app/SoftwareParaChoices.h"
#include "app/TSettings.h"
#include "gui/widgets/NamedControl.h"
#include "model/TextLanguage.h"
#include "service/TOrvandConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

// The port and baud lists are built once and kept, so FormShow looks indices up in the same lists
// the combos were filled from.
TFrmSoftwarePara::TFrmSoftwarePara(TSettings &settings, QString settingsFile, TAutoStartEntry autoStart,
                                   const QStringList &systemDevices, TActions actions, QWidget *parent)
    : QDialog(parent), FSettings(settings), FSettingsFile(std::move(settingsFile)), FAutoStart(std::move(autoStart)),
      FActions(std::move(actions)), FPortItems(PortListItems(settings.PortInfo.ComName, systemDevices)),
      FBaudItems(BaudListItems(settings.PortInfo.BaudRate)), FSource(Named(new QComboBox(this), "cbxSource")),
      FOrvandUrls(Named(new QLineEdit(this), "edtOrvandUrl")), FSourceLabel(Named(new QLabel(this), "lbSource")),
      FOrvandLabel(Named(new QLabel(this), "lbOrvandUrl")), FOrvandHint(Named(new QLabel(this), "lbOrvandHint")),
      FComName(Named(new QComboBox(this), "cbxComName")),
      FBaudRate(Named(new QComboBox(this), "cbxBaudRate")), FProtocol(Named(new QComboBox(this), "cbxcurProtocol")),
      FPollMode(Named(new QComboBox(this), "cbxPollMode")), FAutoStartup(Named(new QCheckBox(this), "crbAutoStartup")), FSave(Named(new QPushButton(this), "SaveSetBtn")),
      FCancel(Named(new QPushButton(this), "Button4")), FComLabel(Named(new QLabel(this), "bsSkinLabel2")),
      FBaudLabel(Named(new QLabel(this), "bsSkinLabel3")), FProtocolLabel(Named(new QLabel(this), "lbProtocol")),
      FPollModeLabel(Named(new QLabel(this), "lbPollMode"))
{
    setObjectName(QStringLiteral("FrmSoftwarePara"));
    // Two blank items whose texts ApplyLanguage fills in: index 0 is the local port and index 1 is
    // orvand. OrvandChosen depends on this order.
    FSource->addItems({QString(), QString()});
    FOrvandUrls->setPlaceholderText(QStringLiteral("https://bus-host:9613"));
    FOrvandHint->setWordWrap(true);
    // The hint is disabled for good so it always reads greyed; ShowSourceFields never touches it.
    FOrvandHint->setEnabled(false);
    FComName->addItems(FPortItems);
    FComName->setMaxVisibleItems(20);
    // A bus behind the network is typed in: tcp://HOST:PORT, modbus-tcp://HOST:PORT.
    FComName->setEditable(true);
    // Typed text is not added to the list; Save reads it back through currentText.
    FComName->setInsertPolicy(QComboBox::NoInsert);
    FBaudRate->addItems(FBaudItems);
    FProtocol->addItems(ProtocolListItems());
    // The English list only fixes the number and order of items; ApplyLanguage renames them by
    // index.
    FPollMode->addItems(PollModeItems(false));

    auto *fields = new QFormLayout;
    fields->setHorizontalSpacing(14);
    fields->setVerticalSpacing(10);
    fields->addRow(FSourceLabel, FSource);
    fields->addRow(FOrvandLabel, FOrvandUrls);
    // A row with an empty label puts the hint straight under the URL field.
    fields->addRow(QString(), FOrvandHint);
    fields->addRow(FComLabel, FComName);
    fields->addRow(FBaudLabel, FBaudRate);
    fields->addRow(FProtocolLabel, FProtocol);
    fields->addRow(FPollModeLabel, FPollMode);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FSave);
    buttons->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addWidget(FAutoStartup);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(400);

    // This fires only when the index actually changes, which is why FormShow also calls
    // ShowSourceFields itself.
    connect(FSource, &QComboBox::currentIndexChanged, this, &TFrmSoftwarePara::ShowSourceFields);
    connect(FSave, &QPushButton::clicked, this, &TFrmSoftwarePara::SaveSetBtnClick);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Recomputed from FSettings.Language each time, so a language changed since the last show is
// picked up.
void TFrmSoftwarePara::ApplyLanguage()
{
    const bool zh = IsChineseLanguage(FSettings.Language);
    setWindowTitle(LanguageText(zh, "软件参数设定", "Software Parameter Setting"));
    FSourceLabel->setText(LanguageText(zh, "数据来源", "Data source"));
    FSource->setItemText(0, LanguageText(zh, "本机串口", "this computer's port"));
    FSource->setItemText(1, LanguageText(zh, "orvand 服务", "an orvand service"));
    FOrvandLabel->setText(LanguageText(zh, "服务地址", "orvand URL"));
    FOrvandHint->setText(LanguageText(zh, "每条总线一个地址，以逗号分隔；监控程序下次启动时生效。",
                                      "One URL per bus, separated by commas; takes effect when the monitor starts."));
    FComLabel->setText(LanguageText(zh, "通讯串口", "COM"));
    FBaudLabel->setText(LanguageText(zh, "波特率", "Baud Rate"));
    FAutoStartup->setText(LanguageText(zh, "开机自启动", "Automatic Run Program At Windows Startup"));
    FSave->setText(LanguageText(zh, "保存设置", "Save Setting"));
    FCancel->setText(LanguageText(zh, "取消", "Cancel"));
    FProtocolLabel->setText(LanguageText(zh, "通讯协议:", "Protocol:"));
    FPollModeLabel->setText(LanguageText(zh, "轮询节拍:", "Poll pace:"));
    // Only renames existing items by position, so both language lists must keep the same order as
    // the one used in the constructor.
    const QStringList paces = PollModeItems(zh);
    for (int i = 0; i < paces.size(); ++i)
        FPollMode->setItemText(i, paces[i]);
}

void TFrmSoftwarePara::FormShow()
{
    // Captions come first, so the poll-pace items are renamed before one of them is selected.
    ApplyLanguage();
    const TPortInfo &port = FSettings.PortInfo;
    FComName->setCurrentIndex(ItemIndex(FPortItems, port.ComName));
    FBaudRate->setCurrentIndex(ItemIndex(FBaudItems, QString::number(port.BaudRate)));
    FAutoStartup->setChecked(port.AutoStart);
    FProtocol->setCurrentIndex(ProtocolItemIndex(port.Protocol));
    FPollMode->setCurrentIndex(PollModeIndex(port.PollMode));
    FOrvandUrls->setText(FSettings.ConsoleConnect);
    FSource->setCurrentIndex(FSettings.ConsoleConnect.isEmpty() ? 0 : 1);
    // Needed because the combo already sits at index 0 after addItems, so selecting 0 emits
    // nothing and the fields would keep their old enabled state.
    ShowSourceFields();
}

bool TFrmSoftwarePara::OrvandChosen() const
{
    return FSource->currentIndex() == 1;
}

void TFrmSoftwarePara::ShowSourceFields()
{
    const bool orvand = OrvandChosen();
    FOrvandUrls->setEnabled(orvand);
    FOrvandLabel->setEnabled(orvand);
    // The four port fields are enabled exactly when the URL field is not.
    for (QWidget *field : {static_cast<QWidget *>(FComName), static_cast<QWidget *>(FBaudRate),
                           static_cast<QWidget *>(FProtocol), static_cast<QWidget *>(FPollMode)})
        field->setEnabled(!orvand);
}

void TFrmSoftwarePara::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised; skipping
    // them keeps edits in progress from being overwritten with the stored values.
    if (!event->spontaneous())
        FormShow();
}

// Only std::exception is caught here. Without a ShowError action the failure is silent, but false
// is still returned so the save stops.
bool TFrmSoftwarePara::Step(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        if (FActions.ShowError)
            FActions.ShowError(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

void TFrmSoftwarePara::SaveSetBtnClick()
{
    // The port is taken as text because it may have been typed; protocol and poll pace are taken
    // by index.
    const TSoftwareChoices choices{FComName->currentText(), FBaudRate->currentText(), FAutoStartup->isChecked(),
                                   FProtocol->currentIndex(), FPollMode->currentIndex()};
    // An empty text means the choices pass.
    const QString problem = SoftwareChoicesProblem(choices, FSettings.Language);
    if (!problem.isEmpty()) {
        // Nothing is applied: the settings in memory stay as they were.
        if (FActions.ShowError)
            FActions.ShowError(problem);
        FComName->setFocus();
        return;
    }
    // Stays empty when the port is chosen, which clears any stored URLs. That empty value is what
    // later marks the port as the source.
    QString consoleConnect;
    if (OrvandChosen()) {
        QString urlProblem;
        // An empty list means the text failed, and urlProblem says why. Valid URLs are written
        // back in their toString form joined by commas, e.g. two URLs become "u1,u2".
        const QList<QUrl> urls = TOrvandConnection::ParseUrlList(FOrvandUrls->text(), &urlProblem);
        if (urls.isEmpty()) {
            if (FActions.ShowError)
                FActions.ShowError(urlProblem);
            FOrvandUrls->setFocus();
            return;
        }
        QStringList texts;
        for (const QUrl &url : urls)
            texts << url.toString();
        consoleConnect = texts.join(QLatin1Char(','));
    }
    // FSettings is changed before the steps because they read their values from it, not from the
    // widgets.
    ApplySoftwareChoices(FSettings, choices);
    FSettings.ConsoleConnect = consoleConnect;
    // A step that fails keeps the window open with the new values in memory
    // only; the user may pick another port and save again, or cancel.
    const bool saved = Step([this] { FAutoStart.Apply(FSettings.PortInfo.AutoStart); })
                       && Step([this] {
                              // The port is the bus's only while it is the source.
                              if (FActions.OpenPort && FSettings.ConsoleConnect.isEmpty())
                                  FActions.OpenPort();
                          })
                       && Step([this] {
                              // Runs only after the port step succeeded, since a failed step
                              // short-circuits the chain.
                              if (FActions.SetProtocolLayout)
                                  FActions.SetProtocolLayout();
                          })
                       && Step([this] { SaveSettings(FSettings, FSettingsFile); });
    // The && chain stops at the first failed step. If OpenPort throws, the layout and the settings
    // file are not touched and the window stays open.
    if (saved)
        accept();
}
