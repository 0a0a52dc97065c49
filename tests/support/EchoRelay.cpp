/*
 * Relays bytes between a pseudo-terminal that the program opens and the simulator's serial line.
 * Two socket notifiers in the event loop call FromProgram and FromSimulator whenever their side is
 * readable. Bytes from the program are written back to it and then forwarded; bytes from the
 * simulator go to the program unchanged.
 */
#include "support/EchoRelay.h"

#include <QFile>

#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

void WriteAll(int fd, const char *data, ssize_t size)
{
    // Repeats partial writes until everything is written, and stops at the first write that
    // returns 0 or less.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n <= 0)
            return;
        data += n;
        size -= n;
    }
}

} // namespace

EchoRelay::EchoRelay(const QString &simulatorPort)
{
    // Non-blocking, so the read in FromSimulator never stalls the event loop.
    FSimulator = ::open(QFile::encodeName(simulatorPort).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FSimulator < 0)
        throw std::runtime_error("cannot open the simulator's line");
    termios raw{};
    ::tcgetattr(FSimulator, &raw);
    // Raw mode keeps the terminal driver from translating or buffering frame bytes.
    cfmakeraw(&raw);
    ::tcsetattr(FSimulator, TCSANOW, &raw);
    FProgramReadable = std::make_unique<QSocketNotifier>(FProgramSide.MasterFd(), QSocketNotifier::Read);
    QObject::connect(FProgramReadable.get(), &QSocketNotifier::activated, [this] { FromProgram(); });
    FSimulatorReadable = std::make_unique<QSocketNotifier>(FSimulator, QSocketNotifier::Read);
    QObject::connect(FSimulatorReadable.get(), &QSocketNotifier::activated, [this] { FromSimulator(); });
}

EchoRelay::~EchoRelay()
{
    // The notifiers are destroyed before the descriptor is closed, so neither fires on a closed
    // descriptor.
    FProgramReadable.reset();
    FSimulatorReadable.reset();
    if (FSimulator >= 0)
        ::close(FSimulator);
}

void EchoRelay::FromProgram()
{
    const QByteArray sent = FProgramSide.ReadAvailableFromMaster();
    if (sent.isEmpty())
        return;
    // The echo first: the adapter's receiver hears the bytes as they leave.
    FProgramSide.WriteToMaster(sent);
    WriteAll(FSimulator, sent.constData(), sent.size());
}

void EchoRelay::FromSimulator()
{
    char buffer[4096];
    // At most 4096 bytes per activation; anything left keeps the line readable for the next one.
    const ssize_t n = ::read(FSimulator, buffer, sizeof buffer);
    if (n > 0)
        FProgramSide.WriteToMaster(QByteArrayView(buffer, n));
}
