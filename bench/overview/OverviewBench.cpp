// Prints how long the site overview takes to refresh 252 units, against the
// 16.7 ms of one frame at 60 Hz: the table model alone (the rows rewritten
// from the status records, the changed span reported), and the page as the
// main window's refresh drives it, sorted by attention, with its table
// painted. Every refresh changes every row's "last reply" and a few units'
// values and states, as a running site does.
//
// Usage: bench_overview [refreshes]   (default 2000)
#include "gui/model/TFrmSiteOverview.h"
#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "model/TUpsInfoTable.h"
#include "support/SiteRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using SiteRecords::TKind;

struct TSite {
    TDeviceList Devices;
    TUpsInfoTable Records;
    qint64 Now = 1'800'000'000'000;

    TSite()
    {
        for (int addr = 1; addr <= 252; ++addr) {
            Devices.AddDevice(TDeviceNode::Make(static_cast<quint8>(addr), SiteRecords::UnitName(addr)));
            SiteRecords::Fill(Records[addr], SiteRecords::KindAt(addr), Now);
        }
    }

    // One refresh later: 660 ms have passed, every answering unit replied
    // again, and a few units moved.
    void Step(int i)
    {
        Now += 660;
        for (int addr = 1; addr <= 252; ++addr) {
            TUpsInfo &rec = Records[addr];
            if (rec.LinkState == kLinkOnline)
                rec.LastReplyMs = Now - (addr * 37) % 600;
            rec.LoadPercent[0] = 40 + (addr + i) % 50;
        }
        const int moved = 1 + i % 252;
        SiteRecords::Fill(Records[moved], i % 2 == 0 ? TKind::Battery : SiteRecords::KindAt(moved), Now);
    }

    TSiteOverviewModel::TInputs Inputs() const { return {Devices, Records, true, 2, Now, 0}; }
};

struct TFigures {
    double Median = 0;
    double P99 = 0;
    double Max = 0;
};

TFigures Figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back()};
}

void Print(const char *name, const TFigures &f)
{
    std::printf("  %-44s median %7.3f ms   p99 %7.3f ms   max %7.3f ms   (frame 16.7 ms: median %.1f %%)\n", name,
                f.Median, f.P99, f.Max, 100.0 * f.Median / 16.7);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int refreshes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    std::printf("site overview, 252 units, %d refreshes\n", refreshes);

    {
        TSite site;
        TSiteOverviewModel model;
        model.Refresh(site.Inputs());
        std::vector<double> times;
        for (int i = 0; i < refreshes; ++i) {
            site.Step(i);
            QElapsedTimer timer;
            timer.start();
            model.Refresh(site.Inputs());
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        Print("model refresh", Figures(times));
    }
    {
        TSite site;
        TFrmSiteOverview page;
        page.resize(1600, 1000);
        page.show();
        page.Refresh(site.Inputs());
        QApplication::processEvents();
        std::vector<double> refresh;
        std::vector<double> painted;
        for (int i = 0; i < refreshes; ++i) {
            site.Step(i);
            QElapsedTimer timer;
            timer.start();
            page.Refresh(site.Inputs());
            refresh.push_back(timer.nsecsElapsed() / 1e6);
            page.Grid()->viewport()->repaint();
            painted.push_back(timer.nsecsElapsed() / 1e6);
        }
        Print("page refresh, sorted by attention", Figures(refresh));
        Print("page refresh and table painted (1600x1000)", Figures(painted));
    }
    return 0;
}
