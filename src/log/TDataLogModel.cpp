#include "log/TDataLogModel.h"

#include "log/DropPages.h"
#include "log/ELogFileError.h"
#include "log/KeySort.h"
#include "log/RowOrder.h"
#include "log/TCsvWriter.h"
#include "log/TRecordFile.h"
#include "model/TextLanguage.h"
#include "model/ValueFormat.h"

#include "model/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

namespace {

// What a column shows and how: every rule that depends on the column reads
// its row here.
enum class TColumnKind : std::uint8_t {
    Time,     // the recording run
    Address,  // the unit's bus address
    Measured, // a double of the measurement block, with a number format
    Capacity, // battery capacity, empty when 0 or less
    Minutes,  // battery support time in minutes, empty when 0
};

struct TColumn {
    const char *chinese;
    const char *english;
    TColumnKind kind;
    // Measured columns: the value, and its format (significant digits,
    // decimals). Their doubles follow one another in the record's bytes
    // from kInputVoltAt in column order.
    double (*value)(const TDataRec &rec);
    int significant;
    int decimals;
};

using K = TColumnKind;

constexpr TColumn Measured(const char *chinese, const char *english, double (*value)(const TDataRec &),
                           int significant = 5, int decimals = 1)
{
    return {chinese, english, K::Measured, value, significant, decimals};
}

// Loads are whole percents.
constexpr TColumn Load(const char *chinese, const char *english, double (*value)(const TDataRec &))
{
    return Measured(chinese, english, value, 4, 0);
}

const TColumn kColumns[TDataLogModel::kColumnCount] = {
    {"时间", "Time", K::Time, nullptr, 0, 0},
    {"设备地址", "Address", K::Address, nullptr, 0, 0},
    Measured("输入A相电压(V)", "InV-A (V)", [](const TDataRec &r) { return r.InputVolt[0]; }),
    Measured("输入B相电压(V)", "InV-B (V)", [](const TDataRec &r) { return r.InputVolt[1]; }),
    Measured("输入C相电压(V)", "InV-C (V)", [](const TDataRec &r) { return r.InputVolt[2]; }),
    Measured("输出A相电压(V)", "OutV-A (V)", [](const TDataRec &r) { return r.OutputVolt[0]; }),
    Measured("输出B相电压(V)", "OutV-B (V)", [](const TDataRec &r) { return r.OutputVolt[1]; }),
    Measured("输出C相电压(V)", "OutV-C (V)", [](const TDataRec &r) { return r.OutputVolt[2]; }),
    Load("A相负载率(%)", "Load-A (%)", [](const TDataRec &r) { return r.LoadPercent[0]; }),
    Load("B相负载率(%)", "Load-B (%)", [](const TDataRec &r) { return r.LoadPercent[1]; }),
    Load("C相负载率(%)", "Load-C (%)", [](const TDataRec &r) { return r.LoadPercent[2]; }),
    Measured("输出频率(Hz)", "OutFreq (Hz)", [](const TDataRec &r) { return r.OutputFreq; }),
    Measured("直流输入电压(V)", "DC V(V)", [](const TDataRec &r) { return r.DcVolt; }),
    {"电池容量率(%)", "BattCapa (%)", K::Capacity, nullptr, 0, 0},
    {"电池后备时间(分)", "BattSuppTime(min)", K::Minutes, nullptr, 0, 0},
};

// The row of a column; null for a number that is no column.
const TColumn *ColumnAt(int column)
{
    return column >= 0 && column < TDataLogModel::kColumnCount ? &kColumns[column] : nullptr;
}

constexpr double kEmptyCellKey = -std::numeric_limits<double>::infinity();
// The first measured column; the doubles of the record's bytes begin with it.
constexpr int kFirstMeasured = 2;

std::uint16_t BackupMinutes(const TDataRec &rec)
{
    return static_cast<std::uint16_t>(rec.BattBackupTime);
}

// The sort key of a column read straight from the record's bytes: sorting a
// month reads one field of every record and decodes nothing else.
double RawSortKey(const std::uint8_t *bytes, int column)
{
    switch (kColumns[column].kind) {
    case K::Time:
        return GetLE<double>(bytes);
    case K::Address:
        return bytes[TDataRec::kAddrAt];
    case K::Capacity: {
        const auto capacity = GetLE<std::int32_t>(bytes + TDataRec::kBattCapacityAt);
        return capacity > 0 ? capacity : kEmptyCellKey;
    }
    case K::Minutes: {
        const auto minutes = GetLE<std::uint16_t>(bytes + TDataRec::kBattBackupTimeAt);
        return minutes > 0 ? minutes : kEmptyCellKey;
    }
    case K::Measured:
        break;
    }
    return GetLE<double>(bytes + TDataRec::kInputVoltAt + 8 * (column - kFirstMeasured));
}

// A NaN (a value of a failed division) sorts with the empty cells: a key
// that compares false both ways would break the sort.
double SortKey(const std::uint8_t *bytes, int column)
{
    const double key = RawSortKey(bytes, column);
    return std::isnan(key) ? kEmptyCellKey : key;
}

// Puts the sorted entries' record numbers into `rows` (as many as entries).
// The numbers are first gathered at the front of the entries' own buffer and
// the rest of it is given back, so that the entries and a second full list
// of rows are never held at once.
void WriteSortedRows(TSortEntry *entries, std::size_t n, std::vector<std::uint32_t> &rows)
{
    auto *bytes = reinterpret_cast<unsigned char *>(entries);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t record = entries[i].Record; // entry i lies past the numbers written so far
        std::memcpy(bytes + i * sizeof record, &record, sizeof record);
    }
    DropPages(bytes + n * sizeof(std::uint32_t), n * (sizeof(TSortEntry) - sizeof(std::uint32_t)));
    std::memcpy(rows.data(), bytes, n * sizeof(std::uint32_t));
}

std::size_t WordsFor(std::uint32_t records)
{
    return (std::size_t{records} + 63) / 64;
}

bool IsListed(const std::vector<std::uint64_t> &listed, std::uint32_t record)
{
    return (listed[record / 64] >> (record % 64)) & 1;
}

} // namespace

TDataLogModel::TDataLogModel(quint8 language, QObject *parent)
    : TLogGridModel(kColumnCount, kMinDataRows, parent), FLanguage(language)
{
}

QString TDataLogModel::HeaderText(int column, quint8 language)
{
    if (column < 0 || column >= kColumnCount)
        return {};
    return QString::fromUtf8(IsChineseLanguage(language) ? kColumns[column].chinese : kColumns[column].english);
}

QString TDataLogModel::CellText(const TDataRec &rec, int column)
{
    const TColumn *row = ColumnAt(column);
    if (row == nullptr)
        return {};
    switch (row->kind) {
    case K::Time:
        return FormatDateTime(rec.Time);
    case K::Address:
        return QString::number(rec.Addr);
    case K::Capacity:
        return rec.BattCapacity > 0 ? QString::number(rec.BattCapacity) : QString();
    case K::Minutes:
        return BackupMinutes(rec) > 0 ? QString::number(BackupMinutes(rec)) : QString();
    case K::Measured:
        break;
    }
    return ValueText(column, row->value(rec));
}

QString TDataLogModel::ValueText(int column, double value)
{
    const TColumn *row = ColumnAt(column);
    if (row != nullptr && (row->kind == K::Capacity || row->kind == K::Minutes))
        return value > 0 ? QString::number(std::llround(value)) : QString();
    if (row != nullptr && row->kind == K::Measured)
        return FormatFixedSignificant(value, row->significant, row->decimals);
    return FormatFixedSignificant(value, 5, 1);
}

void TDataLogModel::Allocating(std::size_t bytes) const
{
    if (BeforeAllocate)
        BeforeAllocate(bytes);
}

QString TDataLogModel::OutOfMemoryText(qint64 records) const
{
    return IsChineseLanguage(FLanguage)
        ? QStringLiteral("内存不足，无法处理 %1 条记录。").arg(records)
        : QStringLiteral("Not enough memory for %1 records.").arg(records);
}

void TDataLogModel::Clear()
{
    FFile.Close();
    FListed = {};
    FPrepared = {};
    ResetOrder(0);
}

std::vector<std::uint32_t> TDataLogModel::MatchingRecords(const TRecFilter &filter,
                                                          const std::function<void(qint64, qint64)> &progress)
{
    const std::uint32_t count = FFile.Count();
    auto report = [&](qint64 done) {
        if (progress)
            progress(done, count);
        return true;
    };
    report(0);
    Allocating(WordsFor(count) * sizeof(std::uint64_t));
    if (filter.MatchesAll()) {
        FListed.assign(WordsFor(count), ~std::uint64_t{0});
        if (count % 64 != 0)
            FListed.back() = (std::uint64_t{1} << (count % 64)) - 1;
        Allocating(std::size_t{count} * sizeof(std::uint32_t));
        std::vector<std::uint32_t> rows(count);
        std::iota(rows.begin(), rows.end(), 0u);
        report(count);
        return rows;
    }

    FListed.assign(WordsFor(count), 0);
    const TDayOfStamp day(filter.Year, filter.Month, filter.Day);
    std::size_t matches = 0;
    FFile.Scan(
        0, count,
        [&](std::uint32_t record, const std::uint8_t *bytes) {
            if (filter.Addr != 0 && filter.Addr != bytes[TDataRec::kAddrAt])
                return;
            if (filter.Day != 0 && !day.Holds(GetLE<double>(bytes)))
                return;
            FListed[record / 64] |= std::uint64_t{1} << (record % 64);
            ++matches;
        },
        report);
    Allocating(matches * sizeof(std::uint32_t));
    std::vector<std::uint32_t> rows;
    rows.reserve(matches);
    for (std::size_t word = 0; word < FListed.size(); ++word)
        for (std::uint64_t bits = FListed[word]; bits != 0; bits &= bits - 1)
            rows.push_back(static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits)));
    return rows;
}

bool TDataLogModel::Load(const TRecFilter &filter, const std::function<void(qint64, qint64)> &progress)
{
    beginResetModel();
    Clear();
    FLastError.clear();
    bool read = false;
    try {
        if (FFile.Open(filter.FileName)) {
            ResetOrder(MatchingRecords(filter, progress));
            read = true;
        }
    } catch (const ELogFileError &) {
        Clear();
    } catch (const std::bad_alloc &) {
        const qint64 records = FFile.Count();
        Clear();
        FLastError = OutOfMemoryText(records);
    }
    endResetModel();
    return read;
}

void TDataLogModel::ClearGrid()
{
    beginResetModel();
    Clear();
    endResetModel();
}

QString TDataLogModel::RecordCellText(std::uint32_t record, int column) const
{
    return CellText(FFile.Record(record), column);
}

const TDataRec *TDataLogModel::PreparedRecord(int row) const
{
    const int prepared = row - FPreparedFrom;
    if (prepared < 0 || prepared >= static_cast<int>(FPrepared.size()) || row >= RowNo())
        return nullptr;
    return &FPrepared[static_cast<std::size_t>(prepared)];
}

QString TDataLogModel::GridCellText(int row, int column) const
{
    if (const TDataRec *rec = PreparedRecord(row))
        return column >= 0 && column < kColumnCount ? CellText(*rec, column) : QString();
    return TLogGridModel::GridCellText(row, column);
}

void TDataLogModel::PrepareRows(int from, int to) const
{
    FPrepared.clear();
    from = std::max(from, 0);
    to = std::min(to, RowNo());
    FPreparedFrom = from;
    if (from >= to)
        return;
    // Read the block's records in file order.
    std::vector<std::pair<std::uint32_t, int>> byRecord;
    byRecord.reserve(static_cast<std::size_t>(to - from));
    for (int row = from; row < to; ++row)
        byRecord.emplace_back(RecordAt(row), row - from);
    std::sort(byRecord.begin(), byRecord.end());
    FPrepared.resize(byRecord.size());
    FFile.ReadSorted(byRecord.begin(), byRecord.end(), [&](const std::pair<std::uint32_t, int> &wanted, const std::uint8_t *bytes) {
        FPrepared[static_cast<std::size_t>(wanted.second)] = TDataRec::ReadFrom(bytes);
    });
}

namespace {

char *PutNumber(char *out, unsigned value)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// The cell's text as CellText gives it, written to `out` when it takes the
// common road; nullptr for a cell that needs the general text.
char *PutCell(const TDataRec &rec, int column, char *out)
{
    const TColumn *row = ColumnAt(column);
    if (row == nullptr)
        return out;
    switch (row->kind) {
    case K::Time: {
        const int length = DateTimeChars(rec.Time, out);
        return length < 0 ? nullptr : out + length;
    }
    case K::Address:
        return PutNumber(out, rec.Addr);
    case K::Capacity:
        return rec.BattCapacity > 0 ? PutNumber(out, static_cast<unsigned>(rec.BattCapacity)) : out;
    case K::Minutes:
        return BackupMinutes(rec) > 0 ? PutNumber(out, BackupMinutes(rec)) : out;
    case K::Measured:
        break;
    }
    const double value = row->value(rec);
    if (!std::isfinite(value))
        return nullptr;
    const int length = FixedSignificantChars(value, row->significant, row->decimals, out);
    return length < 0 ? nullptr : out + length;
}

} // namespace

bool TDataLogModel::AppendCsvLines(int from, int to, const std::vector<int> &columns, QByteArray &out) const
{
    constexpr std::ptrdiff_t kCellRoom = std::max(kDateTimeChars, kNumberChars) + 1; // the comma
    char line[1024];
    char *end = line;
    const auto flush = [&] {
        out.append(line, end - line);
        end = line;
    };
    const TDataRec empty;
    for (int row = from; row < to; ++row) {
        const bool listed = row < RowNo();
        const TDataRec *prepared = listed ? PreparedRecord(row) : &empty;
        TDataRec unprepared;
        if (prepared == nullptr) {
            unprepared = RecordShownAt(row);
            prepared = &unprepared;
        }
        const TDataRec &rec = *prepared;
        for (int column : columns) {
            if (line + sizeof line - end < kCellRoom + 2)
                flush();
            char *cell = listed ? PutCell(rec, column, end) : end;
            if (cell == nullptr) {
                // Rare (a damaged stamp, a value beyond the digit limit):
                // the general text, quoted if it must be.
                flush();
                out += TCsvWriter::CellField(CellText(rec, column)).toLatin1();
                continue;
            }
            end = cell;
            *end++ = ',';
        }
        *end++ = '\r';
        *end++ = '\n';
    }
    flush();
    return true;
}

template <typename Visit>
void TDataLogModel::ForEachListed(Visit visit) const
{
    // A block with few listed records (one device of many) is read record
    // by record; a busier one in one read.
    constexpr std::uint32_t kBlock = TDataFileReader::kBlockRecords;
    constexpr int kReadWholeFrom = 64;
    std::vector<std::uint8_t> block(std::size_t{kBlock} * TDataRec::kSize);
    const std::uint32_t count = FFile.Count();
    for (std::uint32_t from = 0; from < count; from += kBlock) {
        const std::uint32_t size = std::min(kBlock, count - from);
        int listed = 0;
        for (std::size_t word = from / 64; word < WordsFor(from + size); ++word)
            listed += std::popcount(FListed[word]);
        if (listed == 0)
            continue;
        if (listed >= kReadWholeFrom) {
            FFile.ReadBlock(from, size, block.data());
            for (std::uint32_t i = 0; i < size; ++i)
                if (IsListed(FListed, from + i))
                    visit(from + i, block.data() + std::size_t{i} * TDataRec::kSize);
            continue;
        }
        for (std::uint32_t i = 0; i < size; ++i)
            if (IsListed(FListed, from + i)) {
                FFile.ReadBlock(from + i, 1, block.data());
                visit(from + i, block.data());
            }
    }
}

void TDataLogModel::Sort(int column, std::uint8_t dir)
{
    if (column < 0 || column >= kColumnCount)
        return;
    FLastError.clear();
    FPrepared = {};
    const std::size_t rows = static_cast<std::size_t>(RowNo());
    // Left uninitialised: its pages count only once they are filled, by
    // which time the rows' own pages have gone.
    std::unique_ptr<TSortEntry[]> entries;
    try {
        Allocating(rows * sizeof(TSortEntry));
        entries.reset(new TSortEntry[rows]);
    } catch (const std::bad_alloc &) {
        FLastError = OutOfMemoryText(static_cast<qint64>(rows));
        return;
    }
    const bool descending = dir != 0;
    ChangeOrderInPlace([&](std::vector<std::uint32_t> &order) {
        // The rows are written again from the entries: their pages can go
        // while the entries are filled and sorted.
        DropPages(order.data(), order.size() * sizeof(std::uint32_t));
        std::size_t next = 0;
        ForEachListed([&](std::uint32_t record, const std::uint8_t *bytes) {
            const std::uint64_t key = OrderedKey(SortKey(bytes, column));
            entries[next++] = {descending ? ~key : key, record};
        });
        SortEntries(entries.get(), rows);
        WriteSortedRows(entries.get(), rows, order);
    });
}
