/*
 * Uses stat to read a file's permission bits and returns a warning naming who can read it. It
 * returns an empty text when neither the group nor others can read the file, or when stat fails.
 */
#include "service/FilePrivacy.h"

#include <QFile>

#include <sys/stat.h>

QString ReadableByOthersWarning(const QString &path, const QString &what)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    return QStringLiteral("%1 holds %2 but %3 can read it; chmod 600 it")
        .arg(path, what,
             (info.st_mode & S_IROTH) != 0 ? QStringLiteral("every user of this system")
                                           : QStringLiteral("the users of its group"));
}
