/*
 * A dialog for writing one unit parameter at a time. The rows for the current model come from
 * ParaSetRules and fill the list on the left. Picking a row runs SelectItem, which loads the
 * selected unit's present values into the matching editor: a list, a number field or two
 * enable/disable switches. Set checks that the port is open, validates through
 * ParaSetRules::Validate, and passes the row, register and value to the control route. FRow and
 * FReg come from the last selection and FValue from the last passed check.
 */
#include "gui/control/TFrmDataSet.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"
#include "gui/widgets/DigitKeyFilter.h"
#include "model/TextLanguage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using ParaSetRules::TEditor;

namespace {

// A group of the two choices "Enable" and "Disable" (ids 0 and 1), the same
// words in both languages.
QGroupBox *EnableDisableGroup(const char *name, QButtonGroup *&choice, QWidget *parent)
{
    // Until SelectItem checks one button, checkedId is -1, which ValidateValue reads as not
    // disabled.
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    choice = new QButtonGroup(group);
    auto *layout = new QVBoxLayout(group);
    const char *const items[] = {"Enable", "Disable"};
    for (int id = 0; id < 2; ++id) {
        auto *button = new QRadioButton(QLatin1String(items[id]), group);
        button->setObjectName(QStringLiteral("%1Item%2").arg(QLatin1String(name)).arg(id));
        choice->addButton(button, id);
        layout->addWidget(button);
    }
    return group;
}

} // namespace

TFrmDataSet::TFrmDataSet(TMonitorState &state, TControlRoute &route, std::function<bool()> portOpened,
                         QWidget *parent)
    : QDialog(parent), FState(state), FRoute(route), FPortOpened(std::move(portOpened)), FListTitle(new QLabel(this)),
      FList(new QListWidget(this)), FSetting(new QGroupBox(this)), FValueLabel(new QLabel(FSetting)),
      FCombo(new QComboBox(FSetting)), FEdit(new QLineEdit(FSetting)), FSetTo(new QPushButton(FSetting)),
      FBuzzer(EnableDisableGroup("RadioGroup4", FBuzzerChoice, FSetting)),
      FBoostCharge(EnableDisableGroup("RadioGroup5", FBoostChoice, FSetting))
{
    setObjectName(QStringLiteral("FrmDataSet"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FListTitle->setObjectName(QStringLiteral("Label1"));
    FList->setObjectName(QStringLiteral("ListBox1"));
    FList->setFixedWidth(250);
    FSetting->setObjectName(QStringLiteral("grpSetting"));
    FValueLabel->setObjectName(QStringLiteral("lb_Value"));
    FCombo->setObjectName(QStringLiteral("ComboBox1"));
    FCombo->setEditable(false);
    FEdit->setObjectName(QStringLiteral("Edit1"));
    DigitKeyFilter::Install(FEdit, true);
    FSetTo->setObjectName(QStringLiteral("btnSetTo"));
    // Keeps Set from becoming the default button, so Enter in the number field does not press it.
    FSetTo->setAutoDefault(false);

    // Every message of this window goes through ShowMessage, set here to an information box titled
    // like the window.
    ShowMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };

    auto *setting = new QVBoxLayout(FSetting);
    setting->setSpacing(8);
    setting->addWidget(FValueLabel);
    setting->addWidget(FCombo);
    setting->addWidget(FEdit);
    setting->addWidget(FBuzzer);
    setting->addWidget(FBoostCharge);
    setting->addSpacing(6);
    setting->addWidget(FSetTo, 0, Qt::AlignRight);
    auto *right = new QVBoxLayout;
    // Pushes the setting group down by the title's height so it lines up with the top of the list.
    right->addSpacing(FListTitle->sizeHint().height() + 6);
    right->addWidget(FSetting);
    right->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(FListTitle);
    left->addWidget(FList, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    setFixedSize(500, 470);

    // Creation: no editor until a row is clicked; placeholder rows that
    // ApplyLanguage names.
    SetupEditor(TEditor::None);
    // The row count is fixed here; ApplyLanguage only renames these items, stopping at whichever
    // of the two counts is smaller.
    for (const ParaSetRules::TRow &row : ParaSetRules::Rows(FState.ModelName))
        FList->addItem(QString::number(row.Index));
    ApplyLanguage();

    // The keyboard changes the current row; itemClicked also covers clicking the row that is
    // already current. Clicking a new row can therefore run ListBox1Click twice, and each run
    // reloads the same values.
    connect(FList, &QListWidget::currentRowChanged, this, &TFrmDataSet::ListBox1Click);
    connect(FList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ListBox1Click(FList->row(item)); });
    connect(FSetTo, &QPushButton::clicked, this, &TFrmDataSet::btnSetToClick);
}

void TFrmDataSet::showEvent(QShowEvent *event)
{
    // Captions are refreshed before the base show, so a language changed since the last show
    // appears at once.
    ApplyLanguage();
    QDialog::showEvent(event);
}

void TFrmDataSet::ApplyLanguage()
{
    const quint8 language = FState.Settings.Language;
    const bool zh = IsChineseLanguage(language);
    setWindowTitle(LanguageText(zh, "数据设置", "Data Set"));
    FListTitle->setText(LanguageText(zh, "项目名称", "Name"));
    FValueLabel->setText(LanguageText(zh, "数值", "Value"));
    FSetTo->setText(LanguageText(zh, "设置", "Set"));
    FBuzzer->setTitle(LanguageText(zh, "蜂鸣器", "Buzzer"));
    FBoostCharge->setTitle(LanguageText(zh, "均充", "Boost Charge"));
    const std::vector<ParaSetRules::TRow> rows = ParaSetRules::Rows(FState.ModelName);
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < FList->count(); ++i)
        FList->item(static_cast<int>(i))->setText(ParaSetRules::RowCaption(rows[i], language));
}

void TFrmDataSet::SetupEditor(TEditor kind)
{
    // Starts from a baseline and then shows what the kind needs. Switches hides the value label
    // and shows both groups; None hides the whole setting box.
    FValueLabel->show();
    FBuzzer->hide();
    FBoostCharge->hide();
    FSetting->setVisible(kind != TEditor::None);
    FCombo->setVisible(kind == TEditor::List);
    FEdit->setVisible(kind == TEditor::Number);
    if (kind == TEditor::Switches) {
        FValueLabel->hide();
        FBuzzer->show();
        FBoostCharge->show();
    }
    // Cleared so the row's choices replace the previous row's instead of being appended.
    if (kind == TEditor::List)
        FCombo->clear();
    if (kind == TEditor::Number)
        FEdit->clear();
}

void TFrmDataSet::ListBox1Click(int row)
{
    FRow = row;
    // Blocks currentRowChanged so setCurrentRow does not call ListBox1Click again.
    const QSignalBlocker blocker(FList);
    FList->setCurrentRow(row);
    SelectItem();
}

void TFrmDataSet::SelectItem()
{
    const std::optional<ParaSetRules::TRow> row = ParaSetRules::RowAt(FRow);
    const TUpsInfo &rec = FState.UpsInfo[FState.Selection.GetSelDevAddr()];
    // An unknown row or a unit that is not online leaves no editor, and Set then returns at its
    // isHidden check.
    if (!row || rec.LinkState != kLinkOnline) {
        SetupEditor(TEditor::None);
        return;
    }
    // The write image starts from the unit's present settings.
    FState.CmdQueue.ParaSetValue = rec.Para;
    SetupEditor(row->Editor);
    FReg = row->Reg;
    switch (row->Editor) {
    case TEditor::List: {
        const ParaSetRules::TChoices choices
            = ParaSetRules::Choices(FRow, rec.Para, FState.ModelName, FState.Settings.Language);
        FCombo->addItems(choices.Entries);
        FCombo->setCurrentIndex(choices.Selected);
        break;
    }
    case TEditor::Number:
        FEdit->setText(ParaSetRules::NumberText(FRow, rec.Para));
        break;
    case TEditor::Switches:
        // A set bit checks id 1 (Disable); a clear bit checks id 0 (Enable).
        FBuzzerChoice->button((rec.Para.StatusControl & ParaSetRules::kBuzzerDisabledBit) != 0 ? 1 : 0)->setChecked(true);
        FBoostChoice->button((rec.Para.StatusControl & ParaSetRules::kBoostChargeDisabledBit) != 0 ? 1 : 0)->setChecked(true);
        break;
    case TEditor::None:
        break;
    }
}

// Returns the number of errors; only 0 stores the checked value in FValue for QueueWrite. Validate
// may rewrite the edit text even when the check passes.
int TFrmDataSet::ValidateValue()
{
    ParaSetRules::TInput input;
    input.Entry = FCombo->currentIndex();
    input.EditText = FEdit->text();
    input.BuzzerDisabled = FBuzzerChoice->checkedId() == 1;
    input.BoostChargeDisabled = FBoostChoice->checkedId() == 1;
    const TUpsInfo &rec = FState.UpsInfo[FState.Selection.GetSelDevAddr()];
    const ParaSetRules::TCheck check = ParaSetRules::Validate(FRow, input, rec.Para, FState.ModelName);
    if (check.EditText)
        FEdit->setText(*check.EditText);
    if (check.Errors == 0) {
        FValue = check.Value;
        return 0;
    }
    // Focus goes to the field Validate names, so the operator lands on the value to correct.
    if (check.Focus == ParaSetRules::TFocus::List)
        FCombo->setFocus();
    else if (check.Focus == ParaSetRules::TFocus::Edit)
        FEdit->setFocus();
    ShowMessage(check.Message);
    return check.Errors;
}

void TFrmDataSet::QueueWrite()
{
    // Uses the address selected at the moment Set is pressed, with FRow and FReg from the last row
    // picked.
    FRoute.WriteParameter(FState.Selection.GetSelDevAddr(), FRow, FReg, FValue);
}

void TFrmDataSet::btnSetToClick()
{
    if (FSetting->isHidden())
        return; // no row set up: the button is not there to press
    // The port is checked before the value, so no validation message appears while it is closed.
    if (!FPortOpened()) {
        ShowMessage(QStringLiteral("Serial Port Off"));
        return;
    }
    if (ValidateValue() == 0)
        QueueWrite();
}
