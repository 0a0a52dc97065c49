/*
 * Shows the site overview grid with its text and state filters and turns row activation into a
 * unit choice. Rows flow from FModel through FFilter, which applies the filters, and FColours,
 * which colours rows by the state column, into FGrid. The line edit and the combo box write
 * directly into FFilter. ApplyLanguage rebuilds the combo entries while keeping the chosen state
 * filter.
 */
#include "gui/model/TFrmSiteOverview.h"

#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/ConditionColours.h"
#include "model/SiteOverviewTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Widths that fit the longest texts of both languages at the usual font.
const int kColumnWidths[TSiteOverviewModel::kColumnCount] = {160, 56, 150, 108, 76, 66, 82, 100, 52, 86};

} // namespace

TFrmSiteOverview::TFrmSiteOverview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabSiteOverview"));
    FFilter.setSourceModel(&FModel);
    FColours = new TConditionColourProxy(TSiteOverviewModel::kState, this);
    FColours->setSourceModel(&FFilter);

    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("lblOverviewFilter"));
    FText = new QLineEdit(this);
    FText->setObjectName(QStringLiteral("edtOverviewFilter"));
    FText->setClearButtonEnabled(true);
    FText->setMaximumWidth(280);
    FState = new QComboBox(this);
    FState->setObjectName(QStringLiteral("cbxOverviewState"));
    FState->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(FText);

    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("grdOverview"));
    FGrid->setModel(FColours);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setAlternatingRowColors(true);
    FGrid->setWordWrap(false);
    FGrid->setTextElideMode(Qt::ElideRight);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(22);
    FGrid->horizontalHeader()->setHighlightSections(false);
    // Fixed widths: on a wide screen the columns stay together.
    FGrid->horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < TSiteOverviewModel::kColumnCount; ++column)
        FGrid->setColumnWidth(column, kColumnWidths[column]);
    FGrid->setSortingEnabled(true);
    // The units that need attention first.
    FGrid->sortByColumn(TSiteOverviewModel::kState, Qt::AscendingOrder);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    filters->addWidget(label);
    filters->addWidget(FText, 1);
    filters->addWidget(FState);
    filters->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(filters);
    layout->addWidget(FGrid, 1);

    connect(FText, &QLineEdit::textChanged, this, [this](const QString &text) { FFilter.SetText(text); });
    // A clear during a refill can report index -1, and such indexes are ignored. ApplyLanguage
    // also blocks this signal while it refills.
    connect(FState, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            FFilter.SetConditionFilter(FState->itemData(index).toInt());
    });
    // Enter and a double-click both activate a row.
    connect(FGrid, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // The role is read through both proxies. A missing value converts to 0, and because
        // positions are 1-based, nothing is emitted for it.
        const int position = index.data(TSiteOverviewModel::kPositionRole).toInt();
        if (position > 0)
            emit unitChosen(position);
    });
    // Fills the captions and the state choices for language 0 before any Refresh arrives.
    ApplyLanguage(0);
}

void TFrmSiteOverview::ApplyLanguage(quint8 language)
{
    ApplyCaptions(this, SiteOverviewCaptions(language));
    FText->setPlaceholderText(OverviewFilterPlaceholder(language));
    // The current filter is read before clearing, and the entry with the same data is selected
    // again afterwards. If the new list has no such entry, findData gives -1 and nothing is
    // selected, while the blocker keeps FFilter unchanged.
    const int filter = FFilter.ConditionFilter();
    const QSignalBlocker blocker(FState);
    FState->clear();
    for (const TSiteOverviewFilter::TChoice &choice : TSiteOverviewFilter::Choices(language))
        FState->addItem(choice.Text, choice.Filter);
    FState->setCurrentIndex(FState->findData(filter));
}

void TFrmSiteOverview::Refresh(const TSiteOverviewModel::TInputs &inputs)
{
    FModel.Refresh(inputs);
}
