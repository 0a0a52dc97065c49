#include "log/TDataFileReader.h"

#include "log/ELogFileError.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

bool TDataFileReader::Open(const QString &path)
{
    Close();
    FFile.setFileName(path);
    if (!FFile.exists())
        return false;
    // Unbuffered: every read is one positioned read of exactly the bytes
    // asked for, with no copy of a neighbouring block kept beside the cache.
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ELogFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, FFile.errorString()));
    const qint64 whole = FFile.size() / TDataRec::kSize;
    FCount = static_cast<std::uint32_t>(std::min<qint64>(whole, std::numeric_limits<std::uint32_t>::max()));
    // Read-only and shared: the pages are those of the page cache, so an
    // export of a month read in display order costs no copy per record.
    if (FCount > 0)
        FMapped = FFile.map(0, qint64{FCount} * TDataRec::kSize);
    return true;
}

std::uint32_t TDataFileReader::RecordsNow() const
{
    return static_cast<std::uint32_t>(std::min<qint64>(FFile.size() / TDataRec::kSize, FCount));
}

void TDataFileReader::Close()
{
    FFile.close(); // unmaps as well
    FMapped = nullptr;
    FCount = 0;
    for (TCacheSlot &slot : FCache)
        slot.Valid = false;
}

void TDataFileReader::ReadBlock(std::uint32_t first, std::uint32_t count, std::uint8_t *out) const
{
    const qint64 want = qint64{count} * TDataRec::kSize;
    const qint64 at = qint64{first} * TDataRec::kSize;
    qint64 got = 0;
    // One positioned read, not a seek and a read: an export of a sorted
    // month reads each of its millions of records on its own.
    const int fd = FFile.isOpen() ? FFile.handle() : -1;
    while (fd >= 0 && got < want) {
        const ssize_t n = ::pread(fd, out + got, static_cast<std::size_t>(want - got), at + got);
        if (n <= 0)
            break;
        got += n;
    }
    std::memset(out + got, 0, static_cast<std::size_t>(want - got));
}

const TDataRec &TDataFileReader::Record(std::uint32_t number) const
{
    TCacheSlot &slot = FCache[number % kCacheSlots];
    if (!slot.Valid || slot.Number != number) {
        std::uint8_t bytes[TDataRec::kSize];
        ReadBlock(number, 1, bytes);
        slot.Rec = TDataRec::ReadFrom(bytes);
        slot.Number = number;
        slot.Valid = true;
    }
    return slot.Rec;
}
