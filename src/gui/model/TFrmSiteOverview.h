#pragma once

#include "model/TSiteOverviewModel.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableView;
class TConditionColourProxy;

// The site overview page: every listed unit as one row, the units that need
// attention first, filterable by name or address and by state. Enter or a
// double-click on a row asks for that unit's real-time view.
class TFrmSiteOverview : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmSiteOverview(QWidget *parent = nullptr);

    void ApplyLanguage(quint8 language);
    // Rewrites the rows from the records, keeping selection, order and
    // scroll position.
    void Refresh(const TSiteOverviewModel::TInputs &inputs);

    const TSiteOverviewModel &Model() const { return FModel; }
    const TSiteOverviewFilter &Filter() const { return FFilter; }
    QTableView *Grid() const { return FGrid; }

signals:
    // The unit at this 1-based position of the device list was chosen.
    void unitChosen(int position);

private:
    TSiteOverviewModel FModel;
    TSiteOverviewFilter FFilter;
    TConditionColourProxy *FColours = nullptr;
    QLineEdit *FText = nullptr;
    QComboBox *FState = nullptr;
    QTableView *FGrid = nullptr;
};
