#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The users of the HTTP side, in the format "htpasswd -B" writes: one
// "name:hash" a line, the hash bcrypt ("$2y$", "$2b$" or "$2a$"), checked
// by the system's crypt_r. A line with any other kind of password (plain,
// MD5, SHA-1, DES) is refused with a problem and its user cannot log in:
// a copy of the file must not give the passwords away.
class THttpUsers
{
public:
    // Each step of cost doubles the time a check holds the engine's thread
    // (cost 12 took about a second on a busy two-core machine); a line
    // above this is refused.
    static constexpr int kMaxCost = 12;

    // Problems are appended as "FILE line N: ...", never with a hash in them.
    static THttpUsers Load(const QString &path, QStringList *problems = nullptr);
    static THttpUsers Parse(QByteArrayView text, const QString &name, QStringList *problems = nullptr);

    int Count() const { return static_cast<int>(FUsers.size()); }

    // Whether the value of an "Authorization" header names a user of the
    // file with the right password. A check's outcome is kept (as a salted
    // SHA-256 of name and password) for the next requests, so a scraper
    // costs one bcrypt a file load, not one a request.
    bool Allows(QByteArrayView authorization) const;
    bool Check(QByteArrayView name, QByteArrayView password) const;

private:
    struct TUser {
        QByteArray Name;
        QByteArray Hash;
    };

    std::vector<TUser> FUsers;
    QByteArray FSalt;
    mutable QHash<QByteArray, bool> FChecked;
};
