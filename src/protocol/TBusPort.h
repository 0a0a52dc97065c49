#pragma once

#include "serial/TBusTransport.h"

#include <QByteArray>
#include <QObject>

#include <memory>

struct TPortInfo;

// The way to the bus and its lifecycle: the transport the port settings
// name, opening it with their line settings, closing it, and noticing that
// its device went away. Kept apart from the polling engine so that the
// request cycle only sends and hears blocks, whatever the line is and
// whether it is there.
class TBusPort : public QObject {
    Q_OBJECT

public:
    // frameEnd tells every transport installed where a reply ends.
    explicit TBusPort(TBusTransport::TFrameEnd frameEnd, QObject *parent = nullptr);
    ~TBusPort() override;

    // Closes the port if open, makes the transport the settings name and
    // opens it. Throws ECommsError when it cannot be opened. A ComName that
    // names no port opens nothing and raises nothing. The stop bits are
    // kept to 1 or 2 in the settings.
    void Open(TPortInfo &port);
    // Closes an open port and says so; closing a closed one does nothing.
    void Close();
    bool IsOpen() const;

    // The serial line or the network link (a serial line until a port is
    // opened).
    TBusTransport &Transport() { return *FTransport; }
    const TBusTransport &Transport() const { return *FTransport; }

signals:
    void stateChanged(bool opened);
    // The device is gone (an unplugged adapter); the port is closed. The
    // port stays closed until it is opened again.
    void lost();
    // What the transport hears and tells, passed on as it comes.
    void received(const QByteArray &block, qint64 startedMs);
    void receiveStarted();
    void strayFrame();
    void frameEnvelope(bool sent, const QByteArray &envelope);
    void linkStatusChanged(const TLinkStatus &status);

private:
    void Install(std::unique_ptr<TBusTransport> transport);
    void OnHangup();

    TBusTransport::TFrameEnd FFrameEnd;
    std::unique_ptr<TBusTransport> FTransport;
};
