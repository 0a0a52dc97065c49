#pragma once

#include <QList>
#include <QString>

// The samples behind a three-phase voltage graph: one sample per view
// refresh, each with the time it was taken. The graph starts over empty when
// it reaches kRestartCount samples, so it shows at most the last
// kRestartCount - 1 refreshes; a sample's place on the time axis is the
// clock time it was taken at.
class VoltageTrend
{
public:
    static constexpr int kRestartCount = 120;

    struct Sample {
        double a;
        double b;
        double c;
        QString time;  // "hh:mm:ss"
        qint64 ms = 0; // when it was taken, ms since 1970 UTC
    };

    // Adds the sample; returns true when the graph then started over, in
    // which case it is empty.
    bool append(const Sample &sample);
    void clear() { m_samples.clear(); }

    int count() const { return static_cast<int>(m_samples.size()); }
    const QList<Sample> &samples() const { return m_samples; }

private:
    QList<Sample> m_samples;
};

// The input and output voltage graphs of every bus address, so the graph
// page shows the selected unit's own recent past, whichever unit was shown
// before. Samples are taken of the units that answer; a unit that is not
// answering gets none, and its graph shows the gap in time.
class UnitVoltageHistory
{
public:
    struct Graphs {
        VoltageTrend input;
        VoltageTrend output;
    };

    // One sample of the unit at addr (0 to 252; others are ignored).
    void record(int addr, const double input[3], const double output[3], qint64 ms);
    // The graphs of addr; empty ones for an address without samples.
    const Graphs &of(int addr) const;

private:
    static constexpr int kAddresses = 253;
    Graphs m_units[kAddresses];
};
