/*
 * Lets the user scan a range of bus addresses for units and append the ones found to the device
 * list. The TEquipSearch member is handed to the poll engine for the window's whole life, and its
 * Changed callback refreshes the button, the progress bar and the found list. Found addresses move
 * into the append table, where they get names, and btnAppendClick writes that table into the
 * device list, re-lists the existing addresses and tells the owner. reject refuses to close while
 * a search runs, and the destructor stops and detaches the search.
 */
#include "gui/model/TFrmEquipSearch.h"

#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/PlainMessage.h"
#include "model/TDeviceList.h"
#include "protocol/TPollEngine.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The address cells take bus addresses only, so nothing the user types can
// become a different address on the way into the device list.
class AddrCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The validator is attached only when the default editor is a line edit; it rejects text
    // outside kFirstAddr..kLastAddr, so a typed cell cannot hold an out-of-range address.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setValidator(new QIntValidator(TEquipSearch::kFirstAddr, TEquipSearch::kLastAddr, line));
        return editor;
    }
};

// Each helper only creates the widget under its object name; no text is set here, and
// ApplyLanguage runs after BuildLayout.
QPushButton *Button(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QGroupBox *Group(const char *name, QWidget *parent)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

QLabel *Label(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TFrmEquipSearch::TFrmEquipSearch(TDeviceList &deviceList, TPollEngine *pollEngine,
                                 quint8 language, std::function<void()> listChanged, QWidget *parent)
    : QDialog(parent), FDeviceList(deviceList), FPollEngine(pollEngine), FLanguage(language),
      FListChanged(std::move(listChanged)), FSearch()
{
    setObjectName(QStringLiteral("TFrmEquipSearch"));
    // ShowMessage is a public hook; by default it shows a plain message over this window.
    ShowMessage = [this](const QString &text) { ShowPlainMessage(this, text); };
    BuildLayout();

    // The spin boxes are bounded by the search's own limits and connected only after their first
    // values are set, so setting them up never calls OnRangeEdited.
    FStart->setRange(TEquipSearch::kFirstAddr, FSearch.StartMaximum());
    FEnd->setRange(FSearch.EndMinimum(), TEquipSearch::kLastAddr);
    FStart->setValue(FSearch.StartAddr());
    FEnd->setValue(FSearch.EndAddr());
    connect(FStart, &QSpinBox::valueChanged, this, &TFrmEquipSearch::OnRangeEdited);
    connect(FEnd, &QSpinBox::valueChanged, this, &TFrmEquipSearch::OnRangeEdited);

    FSearch.Changed = [this] {
        UpdateSearchUi();
        RefreshFoundList();
    };
    // The engine receives a pointer to the member FSearch, which lives only as long as this
    // window; the destructor takes it back.
    if (FPollEngine != nullptr)
        FPollEngine->SetSearchCursor(&FSearch);

    // Existing addresses are listed in device-list order at first and sorted only after an append.
    ListExisting(false);
    ApplyLanguage();
    UpdateSearchUi();
}

TFrmEquipSearch::~TFrmEquipSearch()
{
    // A search never outlives its window: the engine goes back to polling.
    FSearch.Changed = nullptr;
    // Changed is cleared first, so stopping the search calls back into no window code during
    // destruction.
    if (FSearch.Searching())
        FSearch.StopSearch();
    if (FPollEngine != nullptr)
        FPollEngine->SetSearchCursor(nullptr);
}

void TFrmEquipSearch::BuildLayout()
{
    QGroupBox *searchGroup = Group("grpSearch", this);
    QGroupBox *rangeGroup = Group("grpRange", searchGroup);
    FStart = new QSpinBox(rangeGroup);
    FStart->setObjectName(QStringLiteral("seAddrS"));
    FEnd = new QSpinBox(rangeGroup);
    FEnd->setObjectName(QStringLiteral("seAddrE"));
    auto *rangeRow = new QHBoxLayout(rangeGroup);
    rangeRow->addWidget(Label("lblFrom", rangeGroup));
    rangeRow->addWidget(FStart, 1);
    rangeRow->addSpacing(8);
    rangeRow->addWidget(Label("lblTo", rangeGroup));
    rangeRow->addWidget(FEnd, 1);

    FSearchButton = Button("btnSearch", searchGroup);
    FSearchButton->setMinimumWidth(90);
    FProgress = new QProgressBar(searchGroup);
    FProgress->setObjectName(QStringLiteral("PrgBarSearch"));
    FProgress->setTextVisible(false);
    FProgress->setMaximumHeight(14);
    // The group keeps its height whether a search runs or not.
    QSizePolicy keepRoom = FProgress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    FProgress->setSizePolicy(keepRoom);
    FFinished = Label("txtFinished", searchGroup);
    FFinished->setMinimumHeight(18);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(FFinished);
    searchRow->addStretch(1);
    searchRow->addWidget(FSearchButton);
    auto *searchLayout = new QVBoxLayout(searchGroup);
    searchLayout->addWidget(rangeGroup);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(FProgress);

    QGroupBox *searchedGroup = Group("grpSearched", this);
    FSearched = new QListWidget(searchedGroup);
    FSearched->setObjectName(QStringLiteral("lstSearched"));
    (new QVBoxLayout(searchedGroup))->addWidget(FSearched);

    auto *left = new QVBoxLayout;
    left->addWidget(searchGroup);
    left->addWidget(searchedGroup, 1);

    QPushButton *selOne = Button("btnSelOne", this);
    QPushButton *selAll = Button("btnSelAll", this);
    for (QPushButton *button : {selOne, selAll})
        button->setFixedWidth(44);
    auto *moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(selOne);
    moves->addWidget(selAll);
    moves->addStretch(1);

    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("grdAppend"));
    FGrid->setModel(&FTable);
    FGrid->setItemDelegateForColumn(TAppendTableModel::AddrColumn, new AddrCellDelegate(FGrid));
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setColumnWidth(TAppendTableModel::AddrColumn, 56);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing in a cell starts editing, so names can be entered without a double-click.
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    QPushButton *clear = Button("btnClear", this);
    QPushButton *append = Button("btnAppend", this);
    auto *tableButtons = new QHBoxLayout;
    tableButtons->addStretch(1);
    tableButtons->addWidget(clear);
    tableButtons->addWidget(append);
    auto *middle = new QVBoxLayout;
    middle->addWidget(Label("lblNameEdit", this));
    middle->addWidget(FGrid, 1);
    middle->addLayout(tableButtons);

    QGroupBox *existGroup = Group("grpExist", this);
    FExist = new QListWidget(existGroup);
    FExist->setObjectName(QStringLiteral("lstExist"));
    (new QVBoxLayout(existGroup))->addWidget(FExist);
    existGroup->setFixedWidth(110);

    auto *layout = new QHBoxLayout(this);
    // The left and middle columns share spare width 5 to 6; the move buttons and the fixed
    // 110-pixel existing list take none of it.
    layout->addLayout(left, 5);
    layout->addLayout(moves);
    layout->addLayout(middle, 6);
    layout->addWidget(existGroup);

    connect(FSearchButton, &QPushButton::clicked, this, &TFrmEquipSearch::btnSearchClick);
    connect(selOne, &QPushButton::clicked, this, &TFrmEquipSearch::btnSelOneClick);
    connect(selAll, &QPushButton::clicked, this, &TFrmEquipSearch::btnSelAllClick);
    connect(clear, &QPushButton::clicked, this, &TFrmEquipSearch::btnClearClick);
    connect(append, &QPushButton::clicked, this, &TFrmEquipSearch::btnAppendClick);
    resize(760, 440);
}

void TFrmEquipSearch::ApplyLanguage()
{
    FTexts = EquipSearchTexts(FLanguage);
    ApplyCaptions(this, EquipSearchCaptions(FLanguage));
    FTable.SetHeaders(FTexts.AddrHeader, FTexts.NameHeader);
    UpdateSearchUi();
}

void TFrmEquipSearch::OnRangeEdited()
{
    // Both ends go to the search first, and each box is then re-bounded by the limits the search
    // derives from them; a clamp by setMaximum or setMinimum emits valueChanged and re-enters
    // here.
    FSearch.SetStartAddr(FStart->value());
    FSearch.SetEndAddr(FEnd->value());
    FStart->setMaximum(FSearch.StartMaximum());
    FEnd->setMinimum(FSearch.EndMinimum());
}

void TFrmEquipSearch::UpdateSearchUi()
{
    const bool searching = FSearch.Searching();
    FSearchButton->setText(searching ? FTexts.StopButton : FTexts.SearchButton);
    FProgress->setVisible(searching);
    // A current address below the bar's minimum, as before the first search, empties the bar
    // instead of being clamped. Example: with a range of 10 to 20, address 15 shows the bar half
    // full.
    if (FSearch.CurAddr() < FProgress->minimum())
        FProgress->reset();
    else
        FProgress->setValue(FSearch.CurAddr());
    FFinished->setVisible(!searching);
    // The finished label stays blank unless the search reports it completed, so a stopped search
    // shows nothing.
    FFinished->setText(FSearch.Completed() ? FTexts.Completed : QString());
}

void TFrmEquipSearch::RefreshFoundList()
{
    const std::vector<std::uint8_t> &found = FSearch.Found();
    // The list is rebuilt only when its texts differ from the found addresses in count or order,
    // so a change that brings no new address keeps the user's selection.
    bool same = FSearched->count() == static_cast<int>(found.size());
    for (int i = 0; same && i < FSearched->count(); ++i)
        same = FSearched->item(i)->text() == QString::number(found[static_cast<size_t>(i)]);
    if (same)
        return;
    const bool grew = FSearched->count() < static_cast<int>(found.size());
    FSearched->clear();
    for (std::uint8_t addr : found)
        FSearched->addItem(QString::number(addr));
    // When addresses were added, the first row is selected so Select one works at once; a list
    // that shrank or changed at equal length is left with no selection.
    if (grew)
        FSearched->setCurrentRow(0);
}

void TFrmEquipSearch::ListExisting(bool sorted)
{
    std::vector<int> addrs;
    for (int position = 1; position <= FDeviceList.Count(); ++position)
        addrs.push_back(FDeviceList.At(position)->Addr);
    if (sorted)
        std::stable_sort(addrs.begin(), addrs.end());
    FExist->clear();
    for (int addr : addrs)
        FExist->addItem(QString::number(addr));
}

void TFrmEquipSearch::btnSearchClick()
{
    // The bar's range is taken from the address range when a search starts; a click while
    // searching keeps it.
    if (!FSearch.Searching())
        FProgress->setRange(FSearch.StartAddr(), FSearch.EndAddr());
    FSearch.ToggleSearch();
}

void TFrmEquipSearch::btnSelOneClick()
{
    const QList<QListWidgetItem *> selected = FSearched->selectedItems();
    if (selected.isEmpty())
        return;
    // The first selected row's number is the address; the found addresses are bytes, so the cast
    // keeps the value.
    const int addr = selected.first()->text().toInt();
    switch (FTable.MoveOne(static_cast<std::uint8_t>(addr), FDeviceList)) {
    case TAppendTableModel::TMoveResult::AddrUsed:
        ShowMessage(FTexts.AddrUsed);
        break;
    case TAppendTableModel::TMoveResult::AlreadyInTable:
        ShowMessage(FTexts.AlreadyInTable);
        break;
    case TAppendTableModel::TMoveResult::Moved:
        break;
    }
}

void TFrmEquipSearch::btnSelAllClick()
{
    FTable.MoveAll(FSearch.Found(), FDeviceList);
}

void TFrmEquipSearch::btnClearClick()
{
    FTable.Clear();
}

void TFrmEquipSearch::btnAppendClick()
{
    // Only a successful append re-lists the existing addresses, now sorted, and tells the owner
    // through listChanged; a refusal shows its message and calls neither.
    switch (FTable.AppendTo(FDeviceList)) {
    case TAppendTableModel::TAppendResult::NothingToAppend:
        ShowMessage(FTexts.NothingToAppend);
        return;
    case TAppendTableModel::TAppendResult::NameMissing:
        ShowMessage(FTexts.NameMissing);
        return;
    case TAppendTableModel::TAppendResult::Appended:
        break;
    }
    ListExisting(true);
    if (FListChanged)
        FListChanged();
}

void TFrmEquipSearch::reject()
{
    // Escape and the close button both go through reject, so the window cannot be closed this way
    // while a search runs.
    if (FSearch.Searching()) {
        ShowMessage(FTexts.CloseRefused);
        return;
    }
    QDialog::reject();
}
