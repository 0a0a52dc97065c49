#include "service/THttpSettings.h"

#include "support/FileBytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(THttpSettings, DefaultsThenTheHttpSectionOfTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserParaIni.ini"));
    EXPECT_EQ(THttpSettings::Load(path), THttpSettings{}); // no file
    EXPECT_FALSE(THttpSettings{}.Enabled);
    EXPECT_EQ(THttpSettings{}.Listen, QStringLiteral("127.0.0.1:9613"));

    const struct {
        const char *File;
        bool Enabled;
        const char *Listen;
    } cases[] = {
        {"[CommPort]\nComName=COM2\n", false, "127.0.0.1:9613"},
        {"[http]\nenabled=1\nListen = 0.0.0.0:9100 \n", true, "0.0.0.0:9100"},
        {"[Http]\r\nEnabled=0\r\nListen=\r\n", false, "127.0.0.1:9613"},
        {"[Http]\nEnabled=yes\n", false, "127.0.0.1:9613"},
    };
    for (const auto &c : cases) {
        WriteFileBytes(path, c.File);
        const THttpSettings read = THttpSettings::Load(path);
        EXPECT_EQ(read.Enabled, c.Enabled) << c.File;
        EXPECT_EQ(read.Listen, QString::fromLatin1(c.Listen)) << c.File;
    }
}

TEST(THttpSettings, FilesAreTakenFromBesideTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserParaIni.ini"));
    // KeyFile is given as an absolute path and CertFile and Users as bare names, so the checks
    // tell a resolved name from a kept one.
    WriteFileBytes(path, "[Http]\nEnabled=1\nCertFile=orvand.pem\nKeyFile=/etc/orvan/orvand.key\nUsers=web.users\n");
    const THttpSettings read = THttpSettings::Load(path);
    EXPECT_EQ(read.CertFile, dir.filePath(QStringLiteral("orvand.pem")));
    EXPECT_EQ(read.KeyFile, QStringLiteral("/etc/orvan/orvand.key"));
    EXPECT_EQ(read.Users, dir.filePath(QStringLiteral("web.users")));
    EXPECT_TRUE(THttpSettings{}.Users.isEmpty() && THttpSettings{}.CertFile.isEmpty());
}
