#pragma once

#include <QString>

// For a file that holds secrets (passwords, a private key): the warning to
// log when users other than the program's own may read it, or an empty
// text. what says what it holds: "passwords", "a private key".
QString ReadableByOthersWarning(const QString &path, const QString &what);
