#include "log/MappedCopy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

// A mapped file cut in place by another program: a copy of what it still
// holds succeeds, a copy of what it lost says so instead of ending the
// program with SIGBUS, and the next copy works again.
TEST(MappedCopy, PiecesAFileLostAfterItWasMappedAreRefusedNotFatal)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("month.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    std::vector<char> bytes(3 * 4096);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i / 4096 + 1);
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    ASSERT_TRUE(file.flush());
    const std::uint8_t *mapped = file.map(0, static_cast<qint64>(bytes.size()));
    ASSERT_NE(mapped, nullptr);

    QFile other(file.fileName());
    ASSERT_TRUE(other.resize(4096)); // one page left

    std::uint8_t out[256] = {};
    const TMappedPiece kept[] = {{mapped + 10, 128}, {mapped + 4000, 96}};
    EXPECT_TRUE(CopyMappedPieces(kept, 2, out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[223], 1);

    const TMappedPiece lost[] = {{mapped, 128}, {mapped + 2 * 4096 + 5, 128}};
    EXPECT_FALSE(CopyMappedPieces(lost, 2, out));
    EXPECT_FALSE(CopyMappedPieces(lost + 1, 1, out)) << "a second fault is caught as well";
    EXPECT_TRUE(CopyMappedPieces(kept, 1, out));
}
