/*
 * Tests TWindowLayout::Load and Save on the MainWindow section of the settings file. StartPage and
 * TreeWidth are read without regard to case, and out-of-range or unreadable values fall back to
 * the defaults. Save rewrites only those keys, keeping the rest of the file, its CRLF ends and its
 * spacing. Save reports a failed write by its result.
 */
#include "app/TWindowLayout.h"

#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TWindowLayout, LoadsTheKeysOrTheirDefaults)
{
    // StartPage accepts 0..2, so 3, -1 and "two" fall back. TreeWidth 40 and 5000 fall back, while
    // 0x12C is read as hex 300.
    const struct { const char *file; int page; int width; } cases[] = {
        {"", TWindowLayout::kRealTimePage, TWindowLayout::kDefaultTreeWidth},
        {"[MainWindow]\nStartPage=2\nTreeWidth=420\n", TWindowLayout::kOverviewPage, 420},
        {"[mainwindow]\nstartpage=1\n", TWindowLayout::kGraphPage, TWindowLayout::kDefaultTreeWidth},
        {"[MainWindow]\nStartPage=3\nTreeWidth=40\n", TWindowLayout::kRealTimePage, TWindowLayout::kDefaultTreeWidth},
        {"[MainWindow]\nStartPage=-1\nTreeWidth=5000\n", TWindowLayout::kRealTimePage,
         TWindowLayout::kDefaultTreeWidth},
        {"[MainWindow]\nStartPage=two\nTreeWidth=0x12C\n", TWindowLayout::kRealTimePage, 300},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("UserParaIni.ini");
        WriteFileBytes(path, c.file);
        const TWindowLayout layout = TWindowLayout::Load(path);
        EXPECT_EQ(layout.StartPage, c.page) << c.file;
        EXPECT_EQ(layout.TreeWidth, c.width) << c.file;
    }
    // A path that cannot be read yields the default-constructed layout.
    EXPECT_EQ(TWindowLayout::Load(QStringLiteral("/nonexistent/UserParaIni.ini")), TWindowLayout{});
}

TEST(TWindowLayout, SaveKeepsTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("UserParaIni.ini");
    WriteFileBytes(path, "; kept\r\n[CommPort]\r\nComName=COM3\r\n[MainWindow]\r\nTreeWidth=250 \r\n");
    // The existing TreeWidth line keeps its trailing space, and StartPage, which the file lacked,
    // is appended to the section.
    const TWindowLayout layout{TWindowLayout::kOverviewPage, 333};
    ASSERT_TRUE(layout.Save(path));
    EXPECT_EQ(ReadFileBytes(path).toStdString(),
              "; kept\r\n[CommPort]\r\nComName=COM3\r\n[MainWindow]\r\nTreeWidth=333 \r\nStartPage=2\r\n");
    EXPECT_EQ(TWindowLayout::Load(path), layout);

    // A file that is not there is made.
    const QString fresh = dir.filePath("new.ini");
    ASSERT_TRUE(layout.Save(fresh));
    EXPECT_EQ(TWindowLayout::Load(fresh), layout);
    // A directory that does not exist is reported, not thrown.
    EXPECT_FALSE(layout.Save(dir.filePath("missing/UserParaIni.ini")));
}
