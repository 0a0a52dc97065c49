/*
 * Keeps a tree widget in step with the device list and the program's selection. RebuildDeviceTree
 * recreates every node, under one top node per bus when groups are set, and indexes device items
 * by position and bus items by number. UpdateDeviceNode and SetBusCaption then rewrite only what
 * has changed. Device nodes carry their list position in kPositionRole and their children do not,
 * which is how TreeIndexOfItem and NodeAt translate between items and flat tree indexes.
 * DeviceNodeDelegate colours the state part of each caption.
 */
#include "gui/model/TFrmDeviceTree.h"

#include "gui/widgets/ConditionColours.h"
#include "gui/widgets/TreeIcons.h"
#include "model/DeviceNodeLook.h"
#include "model/RealTimeViewTexts.h"
#include "model/TDeviceList.h"
#include "model/TDeviceSelection.h"
#include "model/TUpsInfoTable.h"
#include "model/UnitCondition.h"
#include "model/UpsInfoRules.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <optional>

namespace {

// The delegate splits a caption at the last occurrence of this separator, so the state part is
// whatever follows it.
const QString kStatusOpen = QStringLiteral("  (");

// The icon number and condition stored in the item's data let an unchanged state skip building a
// new icon; no condition is stored as an invalid QVariant, which compares equal to another invalid
// one.
void SetIcon(QTreeWidgetItem *item, TTreeIcon icon, std::optional<TUnitCondition> condition = std::nullopt)
{
    const QVariant conditionData = condition ? QVariant(static_cast<int>(*condition)) : QVariant();
    // A fresh item has no icon role yet, and without this test toInt() would read it as 0 and
    // match icon 0.
    if (item->data(0, TFrmDeviceTree::kIconRole).isValid()
        && item->data(0, TFrmDeviceTree::kIconRole).toInt() == icon
        && item->data(0, TFrmDeviceTree::kConditionRole) == conditionData)
        return;
    item->setIcon(0, condition ? TreeIcons::Icon(icon, *condition) : TreeIcons::Icon(icon));
    item->setData(0, TFrmDeviceTree::kIconRole, static_cast<int>(icon));
    item->setData(0, TFrmDeviceTree::kConditionRole, conditionData);
}

// Draws a device node's caption "name  (state)" with the state in the
// colour of the unit's condition, so trouble stands out down a long list.
class DeviceNodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Nodes without a tone (only UpdateDeviceNode sets one) or without a state part are painted by
    // the style as usual.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant tone = index.data(TFrmDeviceTree::kToneRole);
        const QString caption = index.data().toString();
        const qsizetype split = caption.lastIndexOf(kStatusOpen);
        if (!tone.isValid() || split < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        // The theme selects with a light ground, so the inks stay as they are.
        const QColor ink = opt.palette.color(QPalette::Text);
        const QString status = caption.mid(split);
        QFont statusFont = opt.font;
        statusFont.setBold(true);
        const QFontMetrics nameMetrics(opt.font);
        const QFontMetrics statusMetrics(statusFont);
        const int statusWidth = statusMetrics.horizontalAdvance(status);
        // The name gives way first: the state is what the panel is read for.
        const QString name = nameMetrics.elidedText(caption.left(split), Qt::ElideRight,
                                                    std::max(0, textRect.width() - statusWidth));
        // Example: a 200-pixel text rectangle and a 70-pixel state leave the name 130 pixels; the
        // state then starts right after the name's drawn width and is elided into whatever width
        // is left.
        const int nameWidth = nameMetrics.horizontalAdvance(name);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(ink);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->setFont(statusFont);
        painter->setPen(ConditionColours::Ink(static_cast<TConditionTone>(tone.toInt())));
        painter->drawText(textRect.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          statusMetrics.elidedText(status, Qt::ElideRight, textRect.width() - nameWidth));
        painter->restore();
    }
};

} // namespace

// Clicks and item activations both go through TreeView1Click, so the keyboard picks a page as the
// mouse does.
TFrmDeviceTree::TFrmDeviceTree(TDeviceList &deviceList, TDeviceSelection &selection, QWidget *parent)
    : QTreeWidget(parent), FDeviceList(deviceList), FSelection(selection),
      FNodeCaption(DeviceChildCaptions(0))
{
    setObjectName(QStringLiteral("TreeView1"));
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setIndentation(16);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    setItemDelegate(new DeviceNodeDelegate(this));
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });
}

void TFrmDeviceTree::SetChildCaptions(const std::vector<QString> &captions)
{
    FNodeCaption = captions;
}

// Only device nodes get kPositionRole; their children carry none, which TreeIndexOfItem relies on
// to tell them apart.
QTreeWidgetItem *TFrmDeviceTree::AddDeviceNode(QTreeWidgetItem *parent, const QString &name, int position)
{
    auto *device = parent != nullptr ? new QTreeWidgetItem(parent, QStringList(name))
                                     : new QTreeWidgetItem(this, QStringList(name));
    device->setData(0, kPositionRole, position);
    SetIcon(device, kIconOffline);
    for (const QString &caption : FNodeCaption) {
        auto *child = new QTreeWidgetItem(device, QStringList(caption));
        SetIcon(child, kIconChild);
    }
    return device;
}

void TFrmDeviceTree::RebuildDeviceTree()
{
    // Suppresses the tree's signals while every item is deleted and recreated.
    const QSignalBlocker blocker(this);
    clear();
    FDeviceItems.clear();
    FBusItems.clear();
    std::size_t group = 0;
    // This is -1 when there are no buses: the counter never reaches 0, so parent stays null and
    // the devices go to the top level.
    int leftInGroup = FBusGroups.empty() ? -1 : 0;
    QTreeWidgetItem *parent = nullptr;
    for (int position = 1; position <= FDeviceList.Count(); ++position) {
        // A loop, so a bus with Count 0 still gets its node. Example: groups {A,2},{B,0},{C,1} and
        // three devices put devices 1 and 2 under A, leave B empty and put device 3 under C;
        // devices beyond the groups' total stay under the last bus.
        while (leftInGroup == 0 && group < FBusGroups.size()) {
            parent = new QTreeWidgetItem(this, QStringList(FBusGroups[group].Caption));
            parent->setFlags(Qt::ItemIsEnabled);
            parent->setExpanded(true);
            FBusItems.push_back(parent);
            leftInGroup = FBusGroups[group++].Count;
        }
        FDeviceItems.push_back(AddDeviceNode(parent, FDeviceList.At(position)->NameText(), position));
        if (leftInGroup > 0)
            --leftInGroup;
    }
    // A bus whose units are not known yet still shows.
    for (; group < FBusGroups.size(); ++group) {
        // Buses beyond the last device get their nodes here, as do all of them when the list is
        // empty.
        auto *bus = new QTreeWidgetItem(this, QStringList(FBusGroups[group].Caption));
        bus->setFlags(Qt::ItemIsEnabled);
        FBusItems.push_back(bus);
    }
    for (QTreeWidgetItem *bus : FBusItems)
        bus->setExpanded(true);
    FSelection.AfterRebuild(FDeviceList);
    if (QTreeWidgetItem *selected = NodeAt(FSelection.FidxSelNode))
        setCurrentItem(selected);
}

void TFrmDeviceTree::UpdateDeviceNode(int position, TUpsInfoTable &upsInfo, bool portOpened, quint8 language)
{
    const TDeviceNode *device = FDeviceList.At(position);
    QTreeWidgetItem *node = DeviceItem(position);
    if (device == nullptr || node == nullptr)
        return;
    // A device without a bus address is never polled: it looks like one
    // whose link never came up, and has no record of its own to clear.
    static TUpsInfo neverPolled;
    // The static record stands in for every device without an address; it is only read, since the
    // clear below is guarded by the same test.
    TUpsInfo &rec = device->HasBusAddress() ? upsInfo[device->Addr] : neverPolled;
    const TDeviceNodeLook look = DeviceNodeLook(device->NameText(), rec, portOpened, language);
    const TUnitCondition condition = UnitConditionOf(rec, portOpened);
    SetIcon(node, look.Icon, condition);
    const int tone = static_cast<int>(ToneOf(condition));
    // Writing only on change means a poll that brings the same state causes no item change and no
    // repaint.
    if (node->data(0, kToneRole) != tone)
        node->setData(0, kToneRole, tone);
    if (node->text(0) != look.Caption) {
        node->setText(0, look.Caption);
        node->setToolTip(0, look.Caption); // the panel is narrower than a long caption
    }
    if (look.ClearRecord && device->HasBusAddress())
        ClearUpsInfo(rec);
}

QTreeWidgetItem *TFrmDeviceTree::NodeAt(int treeIndex) const
{
    if (treeIndex < 0)
        return nullptr;
    // Example: if kNodesPerDevice were 3, index 7 gives position 7/3+1 = 3 and offset 1, the third
    // device's first child; index 6 gives the device node itself.
    QTreeWidgetItem *device = DeviceItem(treeIndex / TDeviceList::kNodesPerDevice + 1);
    const int offset = treeIndex % TDeviceList::kNodesPerDevice;
    if (device == nullptr || offset == 0)
        return device;
    return device->child(offset - 1);
}

// This is the reverse of NodeAt: a child's index is its parent's plus its row plus one. An item
// with no position whose parent has none either is a bus node.
int TFrmDeviceTree::TreeIndexOfItem(const QTreeWidgetItem *item)
{
    if (item == nullptr)
        return -1;
    const QVariant position = item->data(0, kPositionRole);
    if (position.isValid())
        return TDeviceList::TreeIndexOf(position.toInt());
    QTreeWidgetItem *parent = item->parent();
    if (parent == nullptr || !parent->data(0, kPositionRole).isValid())
        return -1; // a bus node
    return TDeviceList::TreeIndexOf(parent->data(0, kPositionRole).toInt())
           + parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) + 1;
}

QTreeWidgetItem *TFrmDeviceTree::DeviceItem(int position) const
{
    if (position < 1 || position > static_cast<int>(FDeviceItems.size()))
        return nullptr;
    return FDeviceItems[static_cast<std::size_t>(position - 1)];
}

QTreeWidgetItem *TFrmDeviceTree::BusNode(int bus) const
{
    if (bus < 0 || bus >= static_cast<int>(FBusItems.size()))
        return nullptr;
    return FBusItems[static_cast<std::size_t>(bus)];
}

// An unknown bus index is ignored; caption and icon are written only when they change, and a bus
// icon carries no condition.
void TFrmDeviceTree::SetBusCaption(int bus, const QString &caption, bool live)
{
    QTreeWidgetItem *node = BusNode(bus);
    if (node == nullptr)
        return;
    if (node->text(0) != caption) {
        node->setText(0, caption);
        node->setToolTip(0, caption);
    }
    const TTreeIcon icon = live ? kIconOnline : kIconOffline;
    if (node->data(0, kIconRole) != static_cast<int>(icon))
        SetIcon(node, icon);
}

// Clicks on bus nodes change nothing; otherwise the selection moves to the node's index and the
// owner is told whether it is a graph node.
void TFrmDeviceTree::TreeView1Click(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    const int treeIndex = TreeIndexOfItem(item);
    if (treeIndex < 0)
        return; // a bus node selects no unit
    FSelection.SelectNode(FDeviceList, treeIndex);
    emit pageRequested(TDeviceList::IsGraphNode(treeIndex));
}
