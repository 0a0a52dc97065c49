#pragma once

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// upsmon keeps its PID file where it was built to (/run/nut), whatever the
// environment says, and refuses to start beside a running one: tests that
// start it take turns, across the test processes ctest runs side by side.
// Held from construction to destruction.
class UpsmonLock
{
public:
    UpsmonLock()
    {
        FFd = ::open(QFile::encodeName(QDir::temp().filePath(QStringLiteral("orvan-tests-upsmon.lock"))).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX);
    }
    ~UpsmonLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    UpsmonLock(const UpsmonLock &) = delete;
    UpsmonLock &operator=(const UpsmonLock &) = delete;

private:
    int FFd = -1;
};
