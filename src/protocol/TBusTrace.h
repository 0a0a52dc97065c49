#pragma once

#include <QByteArray>
#include <QObject>

// What the bus carries, told to whoever watches it (the Trace window, the
// tests, the benchmarks): every frame sent, every block received, the
// envelope a network transport wraps around them, and the moment to
// refresh the Trace window's figures. Kept apart from the polling engine so
// that watching the bus is not part of driving it.
class TBusTrace : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True while the Trace window is shown: refreshDue comes on each tick.
    bool Visible = false;

signals:
    void frameSent(const QByteArray &frame);
    void frameReceived(const QByteArray &block);
    // What the transport wrapped around the frame just sent or about to be
    // received (a Modbus TCP header).
    void frameEnvelope(bool sent, const QByteArray &envelope);
    void refreshDue();
};
