// The users of the HTTP side in the format of "htpasswd -B": bcrypt hashes
// checked by the system's crypt_r; every other kind of line is refused.
#include "service/THttpUsers.h"

#include <gtest/gtest.h>

namespace {

// Published bcrypt vectors (as OpenBSD's and John the Ripper's tests carry
// them) and a line htpasswd -B -C 5 wrote.
constexpr const char *kFile =
    "# written by htpasswd -B\n"
    "vector:$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW\n"
    "prom:$2y$05$ooT31nl/.cp0/uyKi5Ch3OnVONUOIVqOfbuC1LXnWwuJaPIPo1igq\n"
    "\n"
    "plain:secret\n"
    "md5:$apr1$3j8gSLAj$4nG9wYTm5hLiM5SsfFEue/\n"
    "sha:{SHA}5en6G6MezRroT3XKqkdPOmY/BfQ=\n"
    "costly:$2y$13$ooT31nl/.cp0/uyKi5Ch3OnVONUOIVqOfbuC1LXnWwuJaPIPo1igq\n"
    "no colon here\n";

TEST(THttpUsersTest, TakesOnlyBcryptLinesAndSaysWhyTheOthersCannotLogIn)
{
    QStringList problems;
    const THttpUsers users = THttpUsers::Parse(kFile, QStringLiteral("web.users"), &problems);
    EXPECT_EQ(users.Count(), 2);
    const QStringList expected = {
        QStringLiteral("web.users line 5: user \"plain\" has a plain password or a DES hash;"),
        QStringLiteral("web.users line 6: user \"md5\" has an MD5 hash;"),
        QStringLiteral("web.users line 7: user \"sha\" has a SHA-1 hash;"),
        QStringLiteral("web.users line 8: user \"costly\" has a bcrypt cost of 13;"),
        QStringLiteral("web.users line 9: not NAME:HASH"),
    };
    ASSERT_EQ(problems.size(), expected.size()) << problems.join('\n').toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(problems[i].startsWith(expected[i])) << problems[i].toStdString();
    // Nothing secret goes to the log.
    for (const QString &problem : problems)
        EXPECT_FALSE(problem.contains(QStringLiteral("secret")) || problem.contains(QStringLiteral("$apr1$")));
}

TEST(THttpUsersTest, ChecksNameAndPasswordAndTheBasicHeader)
{
    const THttpUsers users = THttpUsers::Parse(kFile, QStringLiteral("web.users"));
    const struct {
        const char *Name;
        const char *Password;
        bool Allowed;
    } cases[] = {
        {"vector", "U*U", true},      {"vector", "U*U*", false}, {"vector", "", false},
        {"prom", "scrape pass", true}, {"prom", "scrape pass ", false}, {"Prom", "scrape pass", false},
        {"plain", "secret", false},   {"nobody", "U*U", false},
    };
    for (const auto &c : cases) {
        // Twice: the second answer comes from what the first found.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(users.Check(c.Name, c.Password), c.Allowed) << c.Name << ':' << c.Password << " round " << round;
        const QByteArray header = "Basic " + (QByteArray(c.Name) + ':' + c.Password).toBase64();
        EXPECT_EQ(users.Allows(header), c.Allowed) << header.constData();
    }
    const struct {
        const char *Header;
        bool Allowed;
    } headers[] = {
        {"basic cHJvbTpzY3JhcGUgcGFzcw==", true}, // the scheme is case-insensitive
        {"Bearer cHJvbTpzY3JhcGUgcGFzcw==", false},
        {"Basic cHJvbTpzY3JhcGUgcGFz", false},    // the password cut short
        {"Basic cHJvbTpzY3J*hcGUgcGFzcw==", false}, // not base64
        {"Basic !!!!", false},
        {"Basic ", false},
        {"", false},
    };
    for (const auto &h : headers)
        EXPECT_EQ(users.Allows(h.Header), h.Allowed) << h.Header;
}

} // namespace
