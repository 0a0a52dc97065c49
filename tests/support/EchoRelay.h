#pragma once

#include "support/PtyPair.h"

#include <QSocketNotifier>
#include <QString>

#include <memory>

// An RS485 adapter that hears its own transmission, between the program and
// a simulator's line: every byte the program sends goes on to the simulator
// and straight back to the program, ahead of the reply. The program opens
// PortPath(); the relay runs in the test's event loop.
class EchoRelay
{
public:
    explicit EchoRelay(const QString &simulatorPort);
    ~EchoRelay();
    EchoRelay(const EchoRelay &) = delete;
    EchoRelay &operator=(const EchoRelay &) = delete;

    QString PortPath() const { return FProgramSide.SlavePath(); }

private:
    void FromProgram();
    void FromSimulator();

    PtyPair FProgramSide;
    int FSimulator = -1;
    std::unique_ptr<QSocketNotifier> FProgramReadable;
    std::unique_ptr<QSocketNotifier> FSimulatorReadable;
};
