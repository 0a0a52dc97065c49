/*
 * Builds the selected unit's real-time display as nested pages and redraws it from status records.
 * The constructor assembles the widget tree once through the Build helpers and keeps raw pointers
 * to every control it later writes. RefreshView turns one TUpsInfo into a TRealTimeValues and
 * copies its fields onto those controls. RecordSample feeds FHistory, whose per-address series the
 * two charts draw. SetProtocolLayout, SetSinglePhaseLayout and HideUnusedRows only hide, show or
 * move controls, and several lookups rely on the object names the builders assign.
 */
#include "gui/model/TFrmRealTimeView.h"

#include "gui/widgets/AngularGauge.h"
#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/ConditionColours.h"
#include "gui/widgets/FlowPipe.h"
#include "gui/widgets/LedBar.h"
#include "gui/widgets/ModeDiagram.h"
#include "gui/widgets/ValuePanel.h"
#include "gui/widgets/VoltageChart.h"
#include "model/GaugeScale.h"
#include "model/RealTimeValues.h"
#include "model/RealTimeViewTexts.h"
#include "model/TProtocolTraits.h"
#include "model/TUpsInfo.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QDateTime>
#include <QVBoxLayout>

namespace {

// Parallel to kPictureNames: index i gives both the mode a picture shows and its object name. Both
// arrays must keep the same order and a length of seven, the size of FModePictures.
constexpr std::array<UpsMode, 7> kPictureModes = {UpsMode::Standby, UpsMode::Online,  UpsMode::Bypass,
                                                  UpsMode::Battery, UpsMode::Test,    UpsMode::Economy,
                                                  UpsMode::Fault};
const char *const kPictureNames[7] = {"GIFStandbyMode", "GIFOnlineMode",  "GIFBypassMode", "GIFBattMode",
                                      "GIFTestMode",    "GIFEconomyMode", "GIFFaltMode"};
// Phase suffixes appended by Named, so a phase argument must be 0, 1 or 2.
const char *const kPhase[3] = {"A", "B", "C"};

// Creates a label that already has its parent and object name, so findChild lookups by that name
// can reach it.
QLabel *NamedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Builds a per-phase object name, e.g. Named("stInputV_", 1) gives "stInputV_B". BuildDataPage
// finds the value labels again with the very same call, so both sides must use one prefix.
QString Named(const char *prefix, int phase)
{
    return QLatin1String(prefix) + QLatin1String(kPhase[phase]);
}

// Hides the tab bar and records the state as the dynamic property tabsShrunk. The pages themselves
// stay and can still be switched from code.
void SetTabsShrunk(QTabWidget *tabs, bool shrunk)
{
    tabs->setProperty("tabsShrunk", shrunk);
    tabs->tabBar()->setVisible(!shrunk);
}

} // namespace

// The header is built after the pages but laid out above them. Its labels are filled at once by
// the SetHeader({}) call inside BuildHeader.
TFrmRealTimeView::TFrmRealTimeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RealTimeView"));
    FOuterPages = new QTabWidget(this);
    FOuterPages->setObjectName(QStringLiteral("bsSkinPageControl1"));
    FRealTimePage = BuildRealTimePage();
    FGraphPage = BuildGraphPage();
    FOuterPages->addTab(FRealTimePage, QString());
    FOuterPages->addTab(FGraphPage, QString());
    // Only the device tree switches these pages.
    FOuterPages->tabBar()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildHeader());
    layout->addWidget(FOuterPages);
}

QWidget *TFrmRealTimeView::BuildHeader()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("UnitHeader"));
    header->setProperty("unitHeader", true);
    FHeaderName = NamedLabel(QStringLiteral("lblUnitName"), QString(), header);
    // Name and state get a bold font 1.35 times the default size, e.g. 9 pt becomes about 12.2 pt.
    // The stretch added before the last-reply label pushes it to the right edge.
    QFont nameFont = FHeaderName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.35);
    nameFont.setBold(true);
    FHeaderName->setFont(nameFont);
    FHeaderName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FHeaderAddr = NamedLabel(QStringLiteral("lblUnitAddr"), QString(), header);
    FHeaderState = NamedLabel(QStringLiteral("lblUnitState"), QString(), header);
    QFont stateFont = FHeaderState->font();
    stateFont.setPointSizeF(stateFont.pointSizeF() * 1.35);
    stateFont.setBold(true);
    FHeaderState->setFont(stateFont);
    FHeaderState->setContentsMargins(10, 2, 10, 2);
    FHeaderReply = NamedLabel(QStringLiteral("lblUnitLastReply"), QString(), header);

    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    layout->addWidget(FHeaderName);
    layout->addWidget(FHeaderAddr);
    layout->addWidget(FHeaderState);
    layout->addStretch(1);
    layout->addWidget(FHeaderReply);
    // Runs only after all four labels exist. An empty header shows the no-data text as the name
    // and hides the state badge, because the badge's text is empty.
    SetHeader({});
    return header;
}

void TFrmRealTimeView::SetHeader(const TUnitHeader &header)
{
    // The whole header is kept in FHeader as well as drawn. An empty Name falls back to
    // NoDataText(), while an empty StateText hides the state label rather than showing an empty
    // coloured badge.
    FHeader = header;
    FHeaderName->setText(header.Name.isEmpty() ? NoDataText() : header.Name);
    FHeaderAddr->setText(header.AddressText);
    FHeaderState->setText(header.StateText);
    FHeaderState->setVisible(!header.StateText.isEmpty());
    // The state on its colour, as in the site overview.
    FHeaderState->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; }")
                                    .arg(ConditionColours::Fill(header.Tone).name(),
                                         ConditionColours::OnFill(header.Tone).name()));
    FHeaderReply->setText(header.LastReplyText);
}

QWidget *TFrmRealTimeView::BuildRealTimePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bsSkinTabSheet1"));
    // FInnerPages switches between the data page and the sketch map. The lower part with switches
    // and alarms sits under it and is visible on both pages, and stretch 1 gives all spare height
    // to the tabs.
    FInnerPages = new QTabWidget(page);
    FInnerPages->setObjectName(QStringLiteral("bsSkinPageControl2"));
    FDataPage = BuildDataPage();
    FSketchMapPage = BuildSketchMapPage();
    FInnerPages->addTab(FDataPage, QString());
    FInnerPages->addTab(FSketchMapPage, QString());

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(FInnerPages, 1);
    layout->addWidget(BuildLowerPart());
    return page;
}

QWidget *TFrmRealTimeView::BuildGaugeCell(const QString &labelName, AngularGauge *gauge, const QString &valueName)
{
    // Builds one gauge cell: title on top, dial in the middle taking the spare height, and the
    // reading below. The value label keeps its object name so BuildDataPage can fetch it with
    // findChild after this returns, and the gauge is reparented into the cell.
    auto *cell = new QWidget;
    auto *title = NamedLabel(labelName, QString(), cell);
    title->setProperty("gaugeTitle", true);
    title->setAlignment(Qt::AlignCenter);
    auto *value = NamedLabel(valueName, QStringLiteral("0 V"), cell);
    value->setProperty("gaugeValue", true);
    value->setAlignment(Qt::AlignCenter);
    gauge->setParent(cell);
    gauge->setUnit(QStringLiteral("V"));
    gauge->setDecimals(1);
    gauge->setCaptionVisible(false); // the value field under the dial shows the reading

    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(gauge, 1, Qt::AlignHCenter);
    layout->addWidget(value, 0, Qt::AlignHCenter);
    return cell;
}

QWidget *TFrmRealTimeView::BuildLoadPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("LoadPanel"));
    panel->setProperty("valuePanel", true);
    auto *title = NamedLabel(QStringLiteral("bsSkinLabel6"), QString(), panel);
    title->setProperty("panelTitle", true);
    title->setAlignment(Qt::AlignCenter);

    auto *bars = new QGridLayout;
    bars->setHorizontalSpacing(4);
    bars->setVerticalSpacing(2);
    // One column per phase, with rows for the caption, the 24-segment bar and the percent text.
    // Captions are numbered from 7, so phase 0 gets bsSkinStdLabel7 and phase 2 gets
    // bsSkinStdLabel9, the three names SetSinglePhaseLayout hides.
    for (int phase = 0; phase < 3; ++phase) {
        auto *label = NamedLabel(QStringLiteral("bsSkinStdLabel%1").arg(7 + phase), QString(), panel);
        label->setAlignment(Qt::AlignCenter);
        label->setProperty("unitText", true);
        FLoadBars[phase] = new LedBar(panel);
        FLoadBars[phase]->setObjectName(Named("iLedBar", phase));
        FLoadBars[phase]->setScale(LoadPercentScale());
        FLoadBars[phase]->setSegmentCount(24);
        FLoadPercent[phase] = NamedLabel(Named("stLoadPer_", phase), QStringLiteral("0 %"), panel);
        FLoadPercent[phase]->setProperty("gaugeValue", true);
        FLoadPercent[phase]->setAlignment(Qt::AlignCenter);
        bars->addWidget(label, 0, phase);
        bars->addWidget(FLoadBars[phase], 1, phase, Qt::AlignHCenter);
        bars->addWidget(FLoadPercent[phase], 2, phase, Qt::AlignHCenter);
    }
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addLayout(bars, 1);
    return panel;
}

QWidget *TFrmRealTimeView::BuildDataPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bsSkinTabSheet3"));
    auto *gauges = new QGridLayout;
    gauges->setSpacing(4);
    // Kept so SetSinglePhaseLayout can move the phase A output cell later. Row 0 holds the input
    // gauges and row 1 the outputs, one column per phase.
    FGaugeGrid = gauges;
    for (int phase = 0; phase < 3; ++phase) {
        FInputGauges[phase] = new AngularGauge;
        FInputGauges[phase]->setObjectName(Named("iAGInPutV_", phase));
        FInputGauges[phase]->setScale(InputVoltageScale());
        QWidget *input = BuildGaugeCell(Named("lbInput", phase), FInputGauges[phase], Named("stInputV_", phase));
        // The value label is found by the name handed to BuildGaugeCell one line above, so the two
        // Named calls must agree or findChild yields null.
        FInputVolt[phase] = input->findChild<QLabel *>(Named("stInputV_", phase));
        gauges->addWidget(input, 0, phase);

        FOutputGauges[phase] = new AngularGauge;
        FOutputGauges[phase]->setObjectName(Named("iAGOutPutV_", phase));
        FOutputGauges[phase]->setScale(OutputVoltageScale());
        QWidget *output = BuildGaugeCell(Named("lbOutput", phase), FOutputGauges[phase], Named("stOutputV_", phase));
        // Whole output cells are kept so the single-phase layout can hide phases B and C and
        // re-span phase A.
        FOutputCells[phase] = output;
        FOutputVolt[phase] = output->findChild<QLabel *>(Named("stOutputV_", phase));
        gauges->addWidget(output, 1, phase);
    }

    auto *dcPanel = new ValuePanel(QStringLiteral("AdvPanel4"), QStringLiteral("stDCInputV"), QStringLiteral("V"));
    auto *freqPanel = new ValuePanel(QStringLiteral("AdvPanel1"), QStringLiteral("stOutputFreq"), QStringLiteral("Hz"));
    FBattTimePanel = new ValuePanel(QStringLiteral("AdvPanel9"), QStringLiteral("stBattLivingTime"), QStringLiteral("Minute"));
    FBattCapaPanel = new ValuePanel(QStringLiteral("AdvPanel6"), QStringLiteral("stBattCapa"), QStringLiteral("%"));
    // Refresh writes only these value labels. The two battery panels are kept whole because
    // SetProtocolLayout and HideUnusedRows show and hide them.
    FDcVolt = dcPanel->valueLabel();
    FOutputFreq = freqPanel->valueLabel();
    FBattTime = FBattTimePanel->valueLabel();
    FBattCapa = FBattCapaPanel->valueLabel();

    // A fixed column, so the gauges keep their place when the language changes.
    auto *sideColumn = new QWidget(page);
    sideColumn->setFixedWidth(196);
    auto *side = new QVBoxLayout(sideColumn);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(5);
    side->addWidget(dcPanel);
    side->addWidget(freqPanel);
    side->addWidget(FBattTimePanel);
    side->addWidget(FBattCapaPanel);
    side->addWidget(BuildLoadPanel(), 1);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    layout->addLayout(gauges, 1);
    layout->addWidget(sideColumn);
    return page;
}

QWidget *TFrmRealTimeView::BuildSketchMapPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bsSkinTabSheet4"));

    // The seven pictures share one cell of a grid; at most one is visible.
    auto *pictureArea = new QWidget(page);
    pictureArea->setObjectName(QStringLiteral("ModePictureArea"));
    auto *pictures = new QGridLayout(pictureArea);
    pictures->setContentsMargins(0, 0, 0, 0);
    // Every picture goes into cell (0, 0), stacked on the others. Only Standby starts visible, so
    // VisibleMode reports Standby before the first refresh.
    for (size_t i = 0; i < kPictureModes.size(); ++i) {
        FModePictures[i] = new ModeDiagram(pictureArea);
        FModePictures[i]->setObjectName(QLatin1String(kPictureNames[i]));
        FModePictures[i]->setMode(kPictureModes[i]);
        FModePictures[i]->setVisible(kPictureModes[i] == UpsMode::Standby);
        pictures->addWidget(FModePictures[i], 0, 0);
    }

    FStateText = NamedLabel(QStringLiteral("stComStatus"), QString(), page);
    FStateText->setAlignment(Qt::AlignCenter);
    FPipe = new FlowPipe(page);
    FPipe->setObjectName(QStringLiteral("PipCharge"));
    FPipe->setFixedHeight(14);
    FPipe->setMaximumWidth(260);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(pictureArea, 1);
    left->addWidget(FStateText);
    left->addWidget(FPipe, 0, Qt::AlignHCenter);

    FCodeGroup = new QGroupBox(page);
    FCodeGroup->setObjectName(QStringLiteral("grpCode"));
    auto *words = new QGridLayout(FCodeGroup);
    words->setVerticalSpacing(6);
    // Each word keeps its register name beside it, since the value label
    // itself shows only hex digits once the device has answered.
    auto addWord = [&](int row, const char *name, const char *initial) {
        auto *caption = new QLabel(QLatin1String(initial), FCodeGroup);
        caption->setProperty("unitText", true);
        auto *label = NamedLabel(QLatin1String(name), QLatin1String(initial), FCodeGroup);
        label->setProperty("statusWord", true);
        words->addWidget(caption, row, 0);
        words->addWidget(label, row, 1);
        return label;
    };
    // Rows 0 to 5. Each call returns the value label, whose text is the register name until
    // RefreshView overwrites it.
    FCmmState = addWord(0, "lblCMMState", "CMMState");
    FInvState = addWord(1, "lblINVState", "INVState");
    FCmmAlarm = addWord(2, "lblCMMAlarm", "CMMAlarm");
    FInvAlarm = addWord(3, "lblINVAlarm", "INVAlarm");
    FSysState = addWord(4, "lbSysState", "SysState");
    FSysAlarm = addWord(5, "lbSysAlarm", "SysAlarm");
    // The combined UPS state spans both columns of row 6, and the stretch on row 7 keeps all rows
    // packed at the top.
    FUpsState = NamedLabel(QStringLiteral("lblUpsState"), QString(), FCodeGroup);
    FUpsState->setProperty("statusWord", true);
    words->addWidget(FUpsState, 6, 0, 1, 2);
    words->setRowStretch(7, 1);
    // Starts at the width for the case where the system words are shown. RefreshView resizes the
    // group from SystemWordsShown on every refresh.
    FCodeGroup->setFixedWidth(StatusWordGroupWidth(true));

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->addLayout(left, 1);
    layout->addWidget(FCodeGroup);
    return page;
}

QWidget *TFrmRealTimeView::BuildLowerPart()
{
    auto *lower = new QWidget;
    lower->setObjectName(QStringLiteral("LowerPart"));

    auto *switches = new QGroupBox(lower);
    switches->setObjectName(QStringLiteral("grpSwitch"));
    auto *rows = new QGridLayout(switches);
    rows->setVerticalSpacing(6);
    const char *switchRows[8] = {"lblInputSwitch", "stInputSwitch", "lblBypassSwitch", "stBypassSwitch",
                                 "lblOutputSwitch", "stOutputSwitch", "lblMaintSwitch", "stMaintSwitch"};
    // Caption and value pairs: entry i goes to row i / 2, column i % 2. For example, i = 3
    // (stBypassSwitch) lands in row 1, column 1. HideUnusedRows hides all eight.
    for (int i = 0; i < 8; ++i) {
        FSwitchRows[i] = NamedLabel(QLatin1String(switchRows[i]), QString(), switches);
        rows->addWidget(FSwitchRows[i], i / 2, i % 2);
    }
    // The two supply rows follow in rows 4 and 5, and HideUnusedRows leaves them visible.
    rows->addWidget(NamedLabel(QStringLiteral("Label5"), QString(), switches), 4, 0);
    FInputSupply = NamedLabel(QStringLiteral("stInputPowerSupply"), QString(), switches);
    FInputSupply->setProperty("supplyValue", true);
    rows->addWidget(FInputSupply, 4, 1);
    rows->addWidget(NamedLabel(QStringLiteral("Label6"), QString(), switches), 5, 0);
    FUpsSupply = NamedLabel(QStringLiteral("stUpsPowerSupply"), QString(), switches);
    FUpsSupply->setProperty("supplyValue", true);
    rows->addWidget(FUpsSupply, 5, 1);
    rows->setColumnStretch(1, 1);

    auto *alarm = new QGroupBox(lower);
    alarm->setObjectName(QStringLiteral("grpAlarm"));
    // Read-only. RefreshView replaces its text only when the joined alarm lines differ from what
    // it holds.
    FAlarms = new QPlainTextEdit(alarm);
    FAlarms->setObjectName(QStringLiteral("MemoAlarm"));
    FAlarms->setReadOnly(true);
    auto *alarmLayout = new QVBoxLayout(alarm);
    alarmLayout->setContentsMargins(6, 4, 6, 6);
    alarmLayout->addWidget(FAlarms);

    auto *layout = new QHBoxLayout(lower);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(switches, 1);
    layout->addWidget(alarm, 1);
    // A fixed height, so any change in window height goes entirely to the tabs above.
    lower->setFixedHeight(112);
    return lower;
}

QWidget *TFrmRealTimeView::BuildGraphPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bsSkinTabSheet2"));
    FChart1 = new VoltageChart(page);
    FChart1->setObjectName(QStringLiteral("Chart1"));
    FChart2 = new VoltageChart(page);
    FChart2->setObjectName(QStringLiteral("Chart2"));
    // The graphs hold the last minutes only; the trend window draws the
    // device's past from the data log.
    FTrendButton = new QPushButton(page);
    FTrendButton->setObjectName(QStringLiteral("btnTrend"));
    // The click is forwarded directly as the trendRequested signal. This widget does nothing else
    // with it.
    connect(FTrendButton, &QPushButton::clicked, this, &TFrmRealTimeView::trendRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FTrendButton);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(FChart1);
    layout->addWidget(FChart2);
    layout->addLayout(buttons);
    return page;
}

void TFrmRealTimeView::ApplyLanguage(quint8 language)
{
    // Captions come from RealTimeViewCaptions(language) and are applied over this whole widget
    // tree. Texts that RefreshView writes take the language as a RefreshView argument, so they
    // follow a change only on the next refresh.
    ApplyCaptions(this, RealTimeViewCaptions(language));
}

void TFrmRealTimeView::RefreshView(const TUpsInfo &rec, quint8 protocol, quint8 language, bool portOpened)
{
    // All formatting and the no-data choice happen in RealTimeValuesOf. This method only copies
    // the resulting fields onto the controls.
    const TRealTimeValues v = RealTimeValuesOf(rec, protocol, language, portOpened);

    for (int phase = 0; phase < 3; ++phase) {
        // The no-data text is set on each gauge at every refresh, so it follows the language
        // passed in.
        FInputGauges[phase]->setNoDataText(v.NoDataText);
        FOutputGauges[phase]->setNoDataText(v.NoDataText);
        FInputGauges[phase]->setValue(v.InputVolt[phase]);
        FInputVolt[phase]->setText(v.InputVoltText[phase]);
        FOutputGauges[phase]->setValue(v.OutputVolt[phase]);
        FOutputVolt[phase]->setText(v.OutputVoltText[phase]);
        FLoadBars[phase]->setValue(v.LoadPercent[phase]);
        FLoadPercent[phase]->setText(v.LoadPercentText[phase]);
    }
    FOutputFreq->setText(v.OutputFreqText);
    FDcVolt->setText(v.DcVoltText);
    FBattTime->setText(v.BattBackupTimeText);
    FBattCapa->setText(v.BattCapacityText);
    // The graphs show this unit's own samples, never those of the unit
    // shown before it.
    RecordSample(rec, portOpened, QDateTime::currentMSecsSinceEpoch());
    // Looked up after RecordSample, so when the unit answers, the graphs already include the
    // sample just taken.
    const UnitVoltageHistory::Graphs &graphs = FHistory.of(rec.Addr);
    FChart1->showTrend(graphs.input);
    FChart2->showTrend(graphs.output);

    // ShowMode returns early when the wanted picture is already up, so a steady mode costs no show
    // or hide work per refresh.
    ShowMode(v.Mode);
    FStateText->setText(v.StateText);

    // An empty optional leaves the previous supply text in place rather than clearing it.
    if (v.InputSupplyText)
        FInputSupply->setText(*v.InputSupplyText);
    if (v.UpsSupplyText)
        FUpsSupply->setText(*v.UpsSupplyText);

    FCmmState->setText(v.CmmStateText);
    FInvState->setText(v.InvStateText);
    FCmmAlarm->setText(v.CmmAlarmText);
    FInvAlarm->setText(v.InvAlarmText);
    FUpsState->setText(v.UpsStateText);
    // The width follows whether the system words are shown, but the two system labels are written
    // in either case.
    FCodeGroup->setFixedWidth(StatusWordGroupWidth(v.SystemWordsShown));
    FSysState->setText(v.SysStateText);
    FSysAlarm->setText(v.SysAlarmText);

    // Compared before writing because setPlainText resets the cursor and scroll position.
    // Unchanged alarms therefore leave the user's scrolling alone.
    const QString alarms = v.AlarmLines.join(QLatin1Char('\n'));
    if (FAlarms->toPlainText() != alarms)
        FAlarms->setPlainText(alarms);

    FPipe->apply(v.Flow);
}

// The timestamp comes from the caller, so RefreshView passes the current time and other callers
// can pass their own. Samples are stored under the unit's address, and nothing is stored unless
// UnitAnswering holds for the record and port state.
void TFrmRealTimeView::RecordSample(const TUpsInfo &rec, bool portOpened, qint64 nowMs)
{
    if (UnitAnswering(rec, portOpened))
        FHistory.record(rec.Addr, rec.InputVolt, rec.OutputVolt, nowMs);
}

void TFrmRealTimeView::ShowMode(UpsMode mode)
{
    // Compared with the picture visible now. A mode outside kPictureModes hides all seven
    // pictures, after which VisibleMode returns None.
    if (VisibleMode() == mode)
        return;
    for (size_t i = 0; i < kPictureModes.size(); ++i)
        FModePictures[i]->setVisible(kPictureModes[i] == mode);
}

UpsMode TFrmRealTimeView::VisibleMode() const
{
    // Uses isHidden, the widget's own flag, so the answer holds even while the sketch map page or
    // the whole view is off screen. Since at most one picture is visible, the first one found is
    // the answer.
    for (size_t i = 0; i < kPictureModes.size(); ++i)
        if (!FModePictures[i]->isHidden())
            return kPictureModes[i];
    return UpsMode::None;
}

void TFrmRealTimeView::SetProtocolLayout(quint8 protocol)
{
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    if (traits == nullptr)
        return; // a value no protocol serves changes nothing
    FBattCapaPanel->setVisible(traits->ReportsBatteryCharge);
    // Every known protocol shows the battery time panel, so calling this after HideUnusedRows
    // brings that panel back.
    FBattTimePanel->show();
    // A status without the operating mode has no sketch map to show:
    // its tab cannot be reached.
    SetTabsShrunk(FInnerPages, !traits->ReportsMode);
    // With the tab bar hidden, the sketch map must not stay current, or the user would be left on
    // a page with no way back. The data page is forced instead.
    if (!traits->ReportsMode)
        FInnerPages->setCurrentWidget(FDataPage);
}

void TFrmRealTimeView::SetSinglePhaseLayout(quint8 language)
{
    // Phase A (index 0) stays, while phases B and C lose their output gauges and load bars; all
    // three input gauges remain. The three load captions are looked up by the names BuildLoadPanel
    // gave them.
    for (int phase = 1; phase < 3; ++phase) {
        FOutputCells[phase]->hide();
        FLoadBars[phase]->hide();
        FLoadPercent[phase]->hide();
    }
    for (int label = 7; label <= 9; ++label)
        findChild<QWidget *>(QStringLiteral("bsSkinStdLabel%1").arg(label))->hide();
    // The phase A output title gets the single-phase caption for this language.
    findChild<QLabel *>(QStringLiteral("lbOutputA"))->setText(SinglePhaseOutputCaption(language));
    // The remaining output gauge spans the row, centred under the inputs.
    FGaugeGrid->removeWidget(FOutputCells[0]);
    // Re-added across columns 0 to 2 of row 1, centred under the three inputs.
    FGaugeGrid->addWidget(FOutputCells[0], 1, 0, 1, 3);
    FChart2->setSinglePhase(true);
}

void TFrmRealTimeView::HideUnusedRows()
{
    // Hides the eight switch captions and values and the battery time panel. The supply rows stay.
    for (QWidget *row : FSwitchRows)
        row->hide();
    FBattTimePanel->hide();
}

void TFrmRealTimeView::ShowGraphPage(bool graph)
{
    // Picks the outer page only. The inner data or sketch map choice is left as it was.
    FOuterPages->setCurrentWidget(graph ? FGraphPage : FRealTimePage);
}

bool TFrmRealTimeView::GraphPageShown() const
{
    return FOuterPages->currentWidget() == FGraphPage;
}

void TFrmRealTimeView::ShowFirstPages()
{
    // Resets both levels, whatever page the inner tabs showed before.
    FOuterPages->setCurrentWidget(FRealTimePage);
    FInnerPages->setCurrentWidget(FDataPage);
}
