#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Words for a process that holds something another program wants, for the
// message that tells the user which one: "orvand --dir /var/lib/orvan/hall-a,
// process 812, unit orvand@hall-a.service". Read from /proc; a process of
// another user may stay hidden, and then the words are fewer or none.

// The command line (shortened when long), the process number and, when the
// process runs as a systemd service, its unit. Empty when the process is
// gone.
QString DescribeProcess(qint64 pid);

// The systemd service unit the process runs in ("orvand@hall-b.service"),
// or empty when it runs in none.
QString ServiceUnitOf(qint64 pid);
// The same from the text of /proc/PID/cgroup.
QString ServiceUnitInCgroups(QByteArrayView cgroups);

// The process that listens on this TCP port, on any address, described as
// above; empty when none can be seen.
QString DescribePortListener(quint16 port);

// " (in use by orvand --dir ..., process 812, unit ...)" for the message of
// a listen that failed on the port, or empty when no holder can be seen.
QString PortInUseNote(quint16 port);
