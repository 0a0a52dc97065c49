/*
 * Keeps the input and output voltage graphs of each bus address; both samples of one record share
 * one clock text, and a graph empties itself when its count reaches kRestartCount.
 */
#include "model/VoltageTrend.h"

#include <QDateTime>

bool VoltageTrend::append(const Sample &sample)
{
    m_samples.append(sample);
    // After a clear the count starts again at 1, so the list empties at every 120th sample.
    if (m_samples.size() % kRestartCount != 0)
        return false;
    m_samples.clear();
    return true;
}

void UnitVoltageHistory::record(int addr, const double input[3], const double output[3], qint64 ms)
{
    if (addr < 0 || addr >= kAddresses)
        return;
    const QString time = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
    Graphs &graphs = m_units[addr];
    graphs.input.append({input[0], input[1], input[2], time, ms});
    graphs.output.append({output[0], output[1], output[2], time, ms});
}

const UnitVoltageHistory::Graphs &UnitVoltageHistory::of(int addr) const
{
    static const Graphs none;
    return addr >= 0 && addr < kAddresses ? m_units[addr] : none;
}
