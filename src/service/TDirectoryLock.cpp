/*
 * Takes an exclusive, non-blocking flock on a lock file in the directory and writes a line naming
 * the holder into it. A second program that fails to get the lock reads that line to name the
 * holder in its message. The descriptor stays open for the object's life, and closing it in the
 * destructor releases the lock.
 */
#include "service/TDirectoryLock.h"

#include "service/ProcessDescription.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// "orvand, process 1234" as the holder wrote it, or nothing.
QString HolderOf(const QString &path)
{
    // Reads at most 200 bytes; an unreadable file gives an empty string, and the message then
    // names no holder.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(200)).trimmed();
}

} // namespace

TDirectoryLock::TDirectoryLock(const QString &directory, const QString &programName)
    : FDirectory(QDir(directory).absolutePath()), FProgramName(programName)
{
}

TDirectoryLock::~TDirectoryLock()
{
    if (FFd >= 0)
        ::close(FFd); // drops the lock; the file stays for the next holder
}

bool TDirectoryLock::TryLock()
{
    // A second call while the lock is held succeeds without opening the file again.
    if (FFd >= 0)
        return true;
    const QString path = QDir(FDirectory).filePath(QLatin1String(kFileName));
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to programs this process
    // execs.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        FError = QStringLiteral("Cannot open %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may change it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            const QString holder = HolderOf(path);
            FError = QStringLiteral("The directory %1 is already in use by another program%2. "
                                    "Only one monitor or orvand can use a directory at a time.")
                         .arg(FDirectory, holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder));
        } else {
            FError = QStringLiteral("Cannot lock %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        }
        return false;
    }
    // A service instance is named by its unit, so that the message of a
    // second instance on the same directory says which one holds it.
    const QString unit = ServiceUnitOf(::getpid());
    const QByteArray holder = QStringLiteral("%1, process %2%3\n")
                                  .arg(FProgramName)
                                  .arg(::getpid())
                                  .arg(unit.isEmpty() ? QString() : QStringLiteral(", unit ") + unit)
                                  .toUtf8();
    // Truncating first removes a longer line left by an earlier holder; a failed write is ignored
    // since the lock is already held.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, holder.constData(), static_cast<size_t>(holder.size()));
    }
    FFd = fd;
    FError.clear();
    return true;
}
