#include "log/GridCsvExport.h"

#include "log/CommitSaveFile.h"
#include "log/ELogFileError.h"
#include "log/TCsvWriter.h"

#include <QSaveFile>

#include <future>

namespace {

// Rows are made into text in blocks of this many, two blocks at a time on
// two threads, while the lines made before are written: a large export is
// bound by reading scattered records and formatting the cells, not by the
// disk.
constexpr int kBlockRows = 8192;

// The lines of a block of rows: bytes from a grid that writes them itself,
// else text made from the cells.
struct TBlockLines {
    bool IsBytes = false;
    QByteArray Bytes;
    QString Text;
};

TBlockLines RowLines(const TTextGrid &grid, const std::vector<int> &columns, int from, int to)
{
    TBlockLines lines;
    lines.Bytes.reserve((to - from) * static_cast<int>(columns.size()) * 8);
    lines.IsBytes = grid.AppendCsvLines(from, to, columns, lines.Bytes);
    if (lines.IsBytes)
        return lines;
    lines.Bytes = {};
    lines.Text.reserve((to - from) * static_cast<int>(columns.size()) * 8);
    for (int row = from; row < to; ++row) {
        for (int column : columns)
            TCsvWriter::AppendField(lines.Text, grid.GridCellText(row, column));
        TCsvWriter::AppendLineEnd(lines.Text);
    }
    return lines;
}

// The lines of rows [From, To): two halves made side by side.
struct TBlock {
    TBlockLines First;
    TBlockLines Second;
    int To = 0;
};

TBlock MakeBlock(const TTextGrid &grid, const std::vector<int> &columns, int from, int rows)
{
    const int middle = std::min(rows, from + kBlockRows);
    const int to = std::min(rows, middle + kBlockRows);
    grid.PrepareRows(from, to);
    // The prepared rows are only read now, so a second thread may.
    std::future<TBlockLines> first = std::async(std::launch::async, RowLines, std::cref(grid), std::cref(columns), from, middle);
    TBlock block;
    block.Second = RowLines(grid, columns, middle, to);
    block.First = first.get();
    block.To = to;
    return block;
}

std::future<TBlock> StartBlock(const TTextGrid &grid, const std::vector<int> &columns, int from, int rows)
{
    return std::async(std::launch::async, MakeBlock, std::cref(grid), std::cref(columns), from, rows);
}

void AddLines(TCsvWriter &csv, const TBlockLines &lines)
{
    if (lines.IsBytes)
        csv.AddBytes(lines.Bytes);
    else
        csv.AddLines(lines.Text);
}

} // namespace

QString CsvFileName(const QString &chosen)
{
    if (chosen.contains(QStringLiteral(".csv"), Qt::CaseSensitive))
        return chosen;
    return chosen + QStringLiteral(".csv");
}

bool WriteGridCsv(const TTextGrid &grid, const std::vector<int> &columns, const QString &path,
                  const TExportProgress &progress)
{
    // Always through a file beside the target, renamed over it at the end:
    // writing the target in place (where the directory takes no new file)
    // would leave it torn by a cancel or a full disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ELogFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));

    const int total = grid.GridRowCount() + 1; // the header line counts as a row
    auto carryOn = [&](int done) { return !progress || progress(done, total); };
    if (!carryOn(0)) {
        file.cancelWriting();
        return false;
    }

    TCsvWriter csv(file);
    for (int column : columns)
        csv.AddCell(grid.GridHeaderText(column));
    csv.EndLine();
    const int rows = grid.GridRowCount();
    // One block is made while the one before is written; the grid is only
    // ever prepared by the thread that makes the block.
    std::future<TBlock> next;
    if (rows > 0)
        next = StartBlock(grid, columns, 0, rows);
    while (next.valid()) {
        const TBlock block = next.get();
        if (block.To < rows)
            next = StartBlock(grid, columns, block.To, rows);
        AddLines(csv, block.First);
        AddLines(csv, block.Second);
        if (!carryOn(block.To + 1)) {
            if (next.valid())
                next.wait();
            grid.PrepareRows(0, 0);
            file.cancelWriting();
            return false;
        }
    }
    grid.PrepareRows(0, 0);
    csv.Flush();
    if (!CommitSaveFile(file))
        throw ELogFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
    carryOn(total);
    return true;
}
