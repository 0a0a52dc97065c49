#pragma once

#include "model/UnitCondition.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <vector>

class TDeviceList;
class TUpsInfoTable;

// The site at a glance: one row per listed unit with a bus address, in list
// order, with its state in words, its main values, its alarm count and the
// time since its last valid reply. A unit that is not answering shows "—" in
// every value column. The rows are made again only when the device list
// changes; a refresh rewrites the values in place and reports the rows that
// changed, so the views keep their selection and scroll position.
class TSiteOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn : int {
        kName = 0,
        kAddr,
        kState,
        kInput,
        kOutput,
        kLoad,
        kBattery,
        kSupport,
        kAlarms,
        kLastReply,
        kColumnCount
    };
    enum TRole : int {
        kSortRole = Qt::UserRole + 1, // what a column sorts by (number or text)
        kToneRole,                    // TConditionTone of the row
        kConditionRole,               // TUnitCondition of the row
        kPositionRole,                // 1-based position in the device list
        kAnsweringRole,               // whether the values are current
    };

    struct TInputs {
        const TDeviceList &Devices;
        const TUpsInfoTable &Records;
        bool PortOpened = false;
        quint8 Protocol = 0;
        qint64 NowMs = 0; // wall clock, ms since 1970 UTC, as TUpsInfo::LastReplyMs
        quint8 Language = 0;
    };

    explicit TSiteOverviewModel(QObject *parent = nullptr);

    void Refresh(const TInputs &inputs);

    const TSiteCounts &Counts() const { return FCounts; }
    static QString HeaderText(int column, quint8 language);
    // The row of the unit at a 1-based list position, or -1.
    int RowOfPosition(int position) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TRow {
        int Position = 0;
        quint8 Addr = 0;
        QString Name;
        TUnitCondition Condition = TUnitCondition::Lost;
        bool Answering = false;
        std::array<QString, kColumnCount> Cells;
        std::array<QVariant, kColumnCount> SortKeys;
        QString StateTip;
        QString InputTip;

        bool SameValues(const TRow &other) const;
    };

    static TRow MakeRow(int position, quint8 addr, const QString &name, const TInputs &inputs);

    std::vector<TRow> FRows;
    TSiteCounts FCounts;
    quint8 FLanguage = 0;
};

// Filter and order of the overview: by a text found in the name or the
// address, and by condition; any column sorts, the state column in the order
// of attention. Rows that sort alike keep their list order.
class TSiteOverviewFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Condition filters beside the conditions themselves (0 and up).
    static constexpr int kAllUnits = -1;
    static constexpr int kNeedingAttention = -2;

    struct TChoice {
        int Filter;
        QString Text;
    };
    // The entries of the state filter list, in the language.
    static std::vector<TChoice> Choices(quint8 language);

    explicit TSiteOverviewFilter(QObject *parent = nullptr);

    void SetText(const QString &text);
    void SetConditionFilter(int filter);
    int ConditionFilter() const { return FCondition; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString FText;
    int FCondition = kAllUnits;
};
