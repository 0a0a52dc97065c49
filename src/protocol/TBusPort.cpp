/*
 * Owns the bus transport and its open/close lifecycle, and forwards the transport's signals as its
 * own. Install swaps in a transport and rewires every signal, and Open builds a new transport from
 * the port settings each time. stateChanged reports each open and close, and a hang-up from the
 * device closes the port and emits lost.
 */
#include "protocol/TBusPort.h"

#include "app/TPortInfo.h"
#include "protocol/BusTransports.h"
#include "serial/ComPortName.h"
#include "serial/TComm.h"

TBusPort::TBusPort(TBusTransport::TFrameEnd frameEnd, QObject *parent)
    : QObject(parent)
    , FFrameEnd(std::move(frameEnd))
{
    // A transport exists from construction on, so Transport() and IsOpen() have a valid object
    // before any Open.
    Install(std::make_unique<TComm>());
}

TBusPort::~TBusPort() = default;

void TBusPort::Install(std::unique_ptr<TBusTransport> transport)
{
    // Replacing the pointer destroys the previous transport, and Qt drops its connections with it,
    // so only the new one feeds these signals.
    FTransport = std::move(transport);
    TBusTransport *comm = FTransport.get();
    connect(comm, &TBusTransport::OnReceiveData, this, &TBusPort::received);
    connect(comm, &TBusTransport::OnReceiveStarted, this, &TBusPort::receiveStarted);
    connect(comm, &TBusTransport::OnRequestHangup, this, &TBusPort::OnHangup);
    connect(comm, &TBusTransport::OnStrayFrame, this, &TBusPort::strayFrame);
    connect(comm, &TBusTransport::OnFrameEnvelope, this, &TBusPort::frameEnvelope);
    connect(comm, &TBusTransport::OnLinkStatusChanged, this, &TBusPort::linkStatusChanged);
    // Set on each install, so a transport made later by Open also learns where a reply ends.
    comm->SetFrameEnd(FFrameEnd);
}

void TBusPort::Open(TPortInfo &port)
{
    Close();
    // Any value other than 2 becomes 1, so a setting of 0 or 3 is stored back as 1.
    if (port.StopBits != 2)
        port.StopBits = 1;
    // The port was closed above, so a name that opens nothing leaves it closed and emits no
    // stateChanged(true).
    if (!ComNameOpensPort(port.ComName))
        return;
    // A fresh transport of the kind the settings name, configured below before it opens.
    Install(MakeBusTransport(port));
    FTransport->SetCommName(port.ComName);
    FTransport->SetBaudRate(port.BaudRate);
    FTransport->SetReadIntervalTimeout(port.ReadIntervalTimeout);
    FTransport->SetStopBits(port.StopBits == 2 ? TStopBits::_2 : TStopBits::_1);
    FTransport->Open();
    emit stateChanged(true);
}

void TBusPort::Close()
{
    if (!IsOpen())
        return;
    FTransport->Close();
    emit stateChanged(false);
}

bool TBusPort::IsOpen() const
{
    return FTransport->IsOpen();
}

void TBusPort::OnHangup()
{
    // The component may have closed the port already; it stays closed.
    FTransport->Close();
    emit lost();
    emit stateChanged(false);
}
