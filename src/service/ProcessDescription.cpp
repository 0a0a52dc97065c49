#include "service/ProcessDescription.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// A command line longer than this is cut: the message is one journal line.
constexpr qsizetype kMaxCommandLine = 200;

QByteArray ReadProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The socket inodes of the sockets listening on the port, from one of the
// kernel's tables (/proc/net/tcp or tcp6): the local address ends in the
// port in hex, and state 0A is LISTEN.
void AddListeningInodes(const QString &table, quint16 port, QList<QByteArray> &inodes)
{
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = ReadProcFile(table).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        if (fields[1].mid(fields[1].indexOf(':') + 1) == portHex)
            inodes.append(fields[9]);
    }
}

} // namespace

QString ServiceUnitOf(qint64 pid)
{
    return ServiceUnitInCgroups(ReadProcFile(QStringLiteral("/proc/%1/cgroup").arg(pid)));
}

QString ServiceUnitInCgroups(QByteArrayView cgroups)
{
    // "0::/system.slice/system-orvand.slice/orvand@hall-b.service" under
    // the unified hierarchy; the unit is the last part that is a service.
    const QList<QByteArray> lines = cgroups.toByteArray().split('\n');
    for (const QByteArray &line : lines) {
        // "ID:CONTROLLERS:PATH"
        const qsizetype pathStart = line.indexOf(':', line.indexOf(':') + 1);
        if (pathStart < 0)
            continue;
        const QList<QByteArray> parts = line.mid(pathStart + 1).split('/');
        for (qsizetype i = parts.size() - 1; i >= 0; --i)
            if (parts[i].endsWith(".service"))
                return QString::fromUtf8(parts[i]);
    }
    return {};
}

QString DescribeProcess(qint64 pid)
{
    QByteArray commandLine = ReadProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (commandLine.isEmpty())
        return {};
    if (commandLine.endsWith('\0'))
        commandLine.chop(1);
    commandLine.replace('\0', ' ');
    QString text = QString::fromLocal8Bit(commandLine).simplified();
    // The program by its name: the path says little and takes room.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    text = QFileInfo(text.left(space < 0 ? text.size() : space)).fileName() + (space < 0 ? QString() : text.mid(space));
    if (text.size() > kMaxCommandLine)
        text = text.left(kMaxCommandLine) + QStringLiteral("...");
    text += QStringLiteral(", process %1").arg(pid);
    const QString unit = ServiceUnitOf(pid);
    if (!unit.isEmpty())
        text += QStringLiteral(", unit ") + unit;
    return text;
}

QString DescribePortListener(quint16 port)
{
    QList<QByteArray> inodes;
    AddListeningInodes(QStringLiteral("/proc/net/tcp"), port, inodes);
    AddListeningInodes(QStringLiteral("/proc/net/tcp6"), port, inodes);
    if (inodes.isEmpty())
        return {};
    QList<QByteArray> targets;
    for (const QByteArray &inode : inodes)
        targets.append("socket:[" + inode + ']');
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd/").arg(pid);
        for (const QString &fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[64];
            const ssize_t length = ::readlink(QFile::encodeName(fdDir + fd).constData(), target, sizeof target);
            if (length > 0 && targets.contains(QByteArray(target, length)))
                return DescribeProcess(pid);
        }
    }
    return {};
}

QString PortInUseNote(quint16 port)
{
    const QString holder = port == 0 ? QString() : DescribePortListener(port);
    return holder.isEmpty() ? QString() : QStringLiteral(" (in use by %1)").arg(holder);
}
