#pragma once

#include <QString>
#include <QTreeWidget>

#include <vector>

class TDeviceList;
class TDeviceSelection;
class TUpsInfoTable;

// The device tree `TreeView1`: one node per monitored device, each with the
// child nodes "Real-time Info" and "Graph". Built from the device list; the
// selection it shows is the program's device selection.
class TFrmDeviceTree : public QTreeWidget
{
    Q_OBJECT

public:
    // Role of the item data holding the icon number (TTreeIcon).
    static constexpr int kIconRole = Qt::UserRole + 1;
    // Role of the device node data holding its TUnitCondition, and of the
    // TConditionTone in which its state text is drawn.
    static constexpr int kConditionRole = Qt::UserRole + 2;
    static constexpr int kToneRole = Qt::UserRole + 3;
    // Role of the device node data holding its 1-based list position.
    static constexpr int kPositionRole = Qt::UserRole + 4;

    TFrmDeviceTree(TDeviceList &deviceList, TDeviceSelection &selection, QWidget *parent = nullptr);

    // Child captions for the language; takes effect at the next rebuild.
    void SetChildCaptions(const std::vector<QString> &captions);
    const std::vector<QString> &ChildCaptions() const { return FNodeCaption; }

    // With several buses the device nodes hang under one top node per bus:
    // its caption and how many of the list's devices, in list order, are
    // its own. Empty (the default) puts the device nodes at the top. Takes
    // effect at the next rebuild.
    struct TBusGroup {
        QString Caption;
        int Count = 0;
    };
    void SetBusGroups(std::vector<TBusGroup> groups) { FBusGroups = std::move(groups); }
    // Caption of a bus's top node (its state may change between rebuilds).
    void SetBusCaption(int bus, const QString &caption, bool live);
    QTreeWidgetItem *BusNode(int bus) const;

    // Recreates every node from the list and selects the selected device's
    // node, keeping the selection by position. Device nodes start collapsed,
    // so a long list shows one line per unit; their children are there on
    // demand.
    void RebuildDeviceTree();

    // Caption and icon of the device at a 1-based position from its status
    // record; the record of a device that is not communicating is cleared.
    void UpdateDeviceNode(int position, TUpsInfoTable &upsInfo, bool portOpened, quint8 language);

    // The node with an absolute index (device nodes and their children
    // counted in order from 0), or null.
    QTreeWidgetItem *NodeAt(int treeIndex) const;
    // The tree index of a device node or its child; -1 for a bus node.
    static int TreeIndexOfItem(const QTreeWidgetItem *item);

    // The user picked the node; same as a click on it.
    void TreeView1Click(QTreeWidgetItem *item);

signals:
    // A click chose the graph page (true) or the real-time page (false).
    void pageRequested(bool graphPage);

private:
    QTreeWidgetItem *AddDeviceNode(QTreeWidgetItem *parent, const QString &name, int position);
    QTreeWidgetItem *DeviceItem(int position) const;

    TDeviceList &FDeviceList;
    TDeviceSelection &FSelection;
    std::vector<QString> FNodeCaption;
    std::vector<TBusGroup> FBusGroups;
    std::vector<QTreeWidgetItem *> FDeviceItems; // by position - 1
    std::vector<QTreeWidgetItem *> FBusItems;
};
