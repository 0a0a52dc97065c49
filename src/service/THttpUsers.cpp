/*
 * Loads an htpasswd file as a list of bcrypt users and checks HTTP Basic credentials against it.
 * Parse keeps only lines with a bcrypt hash no costlier than kMaxCost, reports the rest by line
 * number and draws a fresh random salt. Allows decodes the header for Check. Check finds the user
 * and looks up a salted SHA-256 of name and password in a small cache, running crypt_r only on a
 * miss.
 */
#include "service/THttpUsers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <crypt.h>

#include <memory>

namespace {

constexpr qsizetype kBcryptLength = 60;
// When the cache reaches this many entries it is emptied whole, not trimmed one entry at a time.
constexpr int kMaxRemembered = 256;

// Takes as long for a wrong hash as for a right one of the same length.
bool SameBytes(QByteArrayView a, QByteArrayView b)
{
    // A length mismatch sets a bit up front, but the loop still runs over the shorter length, so
    // the time depends on the lengths and not on where the first differing byte is.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// "$2y$05$" and 53 characters of salt and hash; the cost, or 0 when it is
// none of the bcrypt forms.
int BcryptCost(QByteArrayView hash)
{
    // Index 6 must be the '$' after two cost digits: "$2y$05$" gives cost 5.
    if (hash.size() != kBcryptLength || !(hash.startsWith("$2y$") || hash.startsWith("$2b$") || hash.startsWith("$2a$"))
        || hash[6] != '$')
        return 0;
    bool ok = false;
    const int cost = hash.sliced(4, 2).toInt(&ok);
    return ok ? cost : 0;
}

QString KindOf(QByteArrayView hash)
{
    if (hash.startsWith("$apr1$") || hash.startsWith("$1$"))
        return QStringLiteral("an MD5 hash");
    if (hash.startsWith("{SHA}"))
        return QStringLiteral("a SHA-1 hash");
    if (hash.startsWith("$5$") || hash.startsWith("$6$"))
        return QStringLiteral("a SHA-2 crypt hash");
    // Reached only after the known prefixes, so any other '$' form lands here; text with no '$' at
    // all is reported as plain or DES.
    if (hash.startsWith('$'))
        return QStringLiteral("a hash of an unknown kind");
    return QStringLiteral("a plain password or a DES hash");
}

} // namespace

THttpUsers THttpUsers::Load(const QString &path, QStringList *problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problems != nullptr)
            problems->append(QStringLiteral("%1 cannot be read: %2; nobody can log in").arg(path, file.errorString()));
        // Still gives a salted object with no users, so Allows refuses every request.
        return Parse({}, path);
    }
    return Parse(file.readAll(), path, problems);
}

THttpUsers THttpUsers::Parse(QByteArrayView text, const QString &name, QStringList *problems)
{
    THttpUsers users;
    const auto problem = [&](int line, const QString &what) {
        if (problems != nullptr)
            problems->append(QStringLiteral("%1 line %2: %3").arg(name).arg(line).arg(what));
    };
    int number = 0;
    // Split by hand on '\n'. A last line without a newline is still read, and a '\r' before a
    // newline is removed by trimmed().
    for (QByteArrayView rest = text; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        ++number;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(':');
        // colon <= 0 covers both a line with no colon and an empty name.
        if (colon <= 0) {
            problem(number, QStringLiteral("not NAME:HASH, ignored"));
            continue;
        }
        const QByteArrayView user = line.first(colon);
        const QByteArrayView hash = line.sliced(colon + 1);
        const int cost = BcryptCost(hash);
        if (cost == 0) {
            problem(number, QStringLiteral("user \"%1\" has %2; only bcrypt hashes (htpasswd -B) are taken, so it "
                                           "cannot log in")
                                .arg(QString::fromUtf8(user), KindOf(hash)));
            continue;
        }
        if (cost > kMaxCost) {
            problem(number, QStringLiteral("user \"%1\" has a bcrypt cost of %2; at most %3 is taken (htpasswd -B -C %3), "
                                           "so it cannot log in")
                                .arg(QString::fromUtf8(user))
                                .arg(cost)
                                .arg(kMaxCost));
            continue;
        }
        // Duplicate names are all kept; Check uses the last one.
        users.FUsers.push_back(TUser{user.toByteArray(), hash.toByteArray()});
    }
    users.FSalt.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(users.FSalt.data()), 8);
    return users;
}

bool THttpUsers::Allows(QByteArrayView authorization) const
{
    const QByteArrayView value = authorization.trimmed();
    // The scheme is compared case-insensitively, so "basic dXNlcjpwdw==" is accepted; anything
    // shorter than "Basic " fails.
    if (value.size() < 6 || QByteArrayView(value.first(6)).compare("Basic ", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        value.sliced(6).trimmed().toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArrayView pair(decoded.decoded);
    const qsizetype colon = pair.indexOf(':');
    // Split at the first colon, so a password may contain colons but a name may not, and an empty
    // name fails.
    return colon > 0 && Check(pair.first(colon), pair.sliced(colon + 1));
}

bool THttpUsers::Check(QByteArrayView name, QByteArrayView password) const
{
    const TUser *found = nullptr;
    for (const TUser &user : FUsers)
        if (user.Name == name)
            found = &user;
    // An unknown name returns before any hashing. A password with a NUL byte is refused, because
    // crypt_r reads a C string and would stop at it.
    if (found == nullptr || password.contains('\0'))
        return false;

    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(FSalt);
    digest.addData(name);
    // The NUL separator keeps name "ab" with password "c" apart from "a" with "bc".
    digest.addData(QByteArrayView("\0", 1));
    digest.addData(password);
    const QByteArray key = digest.result();
    if (const auto known = FChecked.constFind(key); known != FChecked.cend())
        return *known;

    auto data = std::make_unique<crypt_data>();
    const QByteArray phrase = password.toByteArray();
    // The stored hash serves as the setting, so crypt_r reuses its salt and cost; the right
    // password yields the same 60 characters.
    const char *result = ::crypt_r(phrase.constData(), found->Hash.constData(), data.get());
    const bool right = result != nullptr && result[0] != '*' && SameBytes(QByteArrayView(result), found->Hash);
    if (FChecked.size() >= kMaxRemembered)
        FChecked.clear();
    // Wrong passwords are remembered too, so repeating one costs no bcrypt until the cache is
    // emptied.
    FChecked.insert(key, right);
    return right;
}
