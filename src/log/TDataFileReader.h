#pragma once

#include "log/TDataRec.h"

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// A month file of the data log held open read-only while a viewer shows it.
// It stands for the whole records the file had when it was opened: records
// the engine appends later are not seen, and records the file has lost
// since (it was cut or replaced under us) read as zeros. Records
// are read by number, a block at a time, or one at a time through a small
// cache for the rows on screen.
class TDataFileReader {
public:
    // Records read at a time by the block reads.
    static constexpr std::uint32_t kBlockRecords = 8192;

    // False when there is no such file. Throws ELogFileError when it exists
    // but cannot be opened.
    bool Open(const QString &path);
    void Close();
    bool IsOpen() const { return FFile.isOpen(); }

    std::uint32_t Count() const { return FCount; }

    // Reads records [first, first + count) into `out` (count * 128 bytes).
    // Bytes past the end of the file as it is now are zero.
    void ReadBlock(std::uint32_t first, std::uint32_t count, std::uint8_t *out) const;

    // Calls visit(*it, bytes) for every element of [first, last), whose
    // `first` members are record numbers in rising order. For many records
    // scattered over the file (an export of a sorted month): they are taken
    // from a mapping of the file, not fetched one system call each.
    // Records the file no longer has read as zeros, as with ReadBlock.
    template <typename It, typename Visit>
    void ReadSorted(It first, It last, Visit visit) const;

    // Record `number` decoded; it stays cached until another record of its
    // cache slot is read.
    const TDataRec &Record(std::uint32_t number) const;

    // Calls visit(number, bytes) for every record of [first, end) in file
    // order, reading kBlockRecords at a time; `progress(done)` hears, in
    // records, after each block, and returns false to stop. False when it
    // was stopped.
    template <typename Visit, typename Progress>
    bool Scan(std::uint32_t first, std::uint32_t end, Visit visit, Progress progress) const;

private:
    struct TCacheSlot {
        std::uint32_t Number = 0;
        bool Valid = false;
        TDataRec Rec;
    };
    static constexpr std::size_t kCacheSlots = 256;

    // Records the file holds now, at most Count(): it may have been cut
    // since it was opened.
    std::uint32_t RecordsNow() const;

    mutable QFile FFile;
    std::uint32_t FCount = 0;
    const std::uint8_t *FMapped = nullptr; // Count() records, or null when mapping failed
    mutable std::array<TCacheSlot, kCacheSlots> FCache{};
};

template <typename Visit, typename Progress>
bool TDataFileReader::Scan(std::uint32_t first, std::uint32_t end, Visit visit, Progress progress) const
{
    std::vector<std::uint8_t> block(std::size_t{kBlockRecords} * TDataRec::kSize);
    for (std::uint32_t from = first; from < end;) {
        const std::uint32_t count = std::min(kBlockRecords, end - from);
        ReadBlock(from, count, block.data());
        for (std::uint32_t i = 0; i < count; ++i)
            visit(from + i, block.data() + std::size_t{i} * TDataRec::kSize);
        from += count;
        if (!progress(from - first))
            return false;
    }
    return true;
}

template <typename It, typename Visit>
void TDataFileReader::ReadSorted(It first, It last, Visit visit) const
{
    static constexpr std::uint8_t kZeros[TDataRec::kSize] = {};
    if (FMapped != nullptr) {
        // Touching a mapped page the file no longer has would be fatal, so
        // its length is asked once for the whole batch.
        const std::uint32_t now = RecordsNow();
        // Scattered records miss every cache: ask for those a few steps
        // ahead while this one is decoded, so the waits overlap.
        constexpr std::ptrdiff_t kAhead = 16;
        const std::ptrdiff_t count = last - first;
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            if (i + kAhead < count && (first + (i + kAhead))->first < now) {
                const std::uint8_t *ahead = FMapped + std::size_t{(first + (i + kAhead))->first} * TDataRec::kSize;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + TDataRec::kSize - 1);
            }
            const auto &wanted = *(first + i);
            visit(wanted, wanted.first < now ? FMapped + std::size_t{wanted.first} * TDataRec::kSize : kZeros);
        }
        return;
    }
    // Without a mapping: runs of neighbouring records one read each.
    std::vector<std::uint8_t> bytes;
    for (It it = first; it != last;) {
        std::uint32_t run = 1;
        while (it + run != last && run < kBlockRecords && (it + run)->first == it->first + run)
            ++run;
        bytes.resize(std::size_t{run} * TDataRec::kSize);
        ReadBlock(it->first, run, bytes.data());
        for (std::uint32_t k = 0; k < run; ++k)
            visit(*(it + k), bytes.data() + std::size_t{k} * TDataRec::kSize);
        it += run;
    }
}
