/*
 * Tests CSV export. CsvFileName adds the suffix, TCsvWriter quotes cells and writes GBK or UTF-8
 * with CRLF line ends, and WriteGridCsv writes chosen columns of a TTextGrid to a file. Grids come
 * from the event and data log models, loaded from record files made by the fixtures. The progress
 * callback gets done and total and cancels the export by returning false. The data model's own
 * output is compared byte for byte with the CellByCell wrapper. Failures, replacement, block
 * ordering, a file cut mid-export and cancellation are each checked.
 */
#include "log/GridCsvExport.h"

#include "log/ELogFileError.h"
#include "log/TCsvWriter.h"
#include "log/TDataLogModel.h"
#include "log/TEventLogModel.h"
#include "serial/GbkText.h"
#include "support/FileBytes.h"
#include "support/LogFileFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iterator>
#include <limits>

TEST(GridCsvExport, FileNameGetsCsvUnlessItHoldsItCaseSensitively)
{
    // The match is on lowercase csv text anywhere in the name. So a.csv.txt is kept as it is,
    // report.CSV gets another suffix, and an empty name becomes just .csv.
    struct Case {
        const char *Chosen;
        const char *Written;
    } const cases[] = {
        {"report", "report.csv"},
        {"report.CSV", "report.CSV.csv"},
        {"a.csv.txt", "a.csv.txt"},
        {"/tmp/x.csv", "/tmp/x.csv"},
        {"", ".csv"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvFileName(QString::fromUtf8(c.Chosen)).toStdString(), c.Written) << c.Chosen;
}

TEST(TCsvWriter, CellsAreQuotedOnlyWhenTheyWouldBreakTheColumns)
{
    // Every field ends with a comma. Only a comma, a double quote or a line break causes quoting,
    // and inner quotes are doubled.
    struct Case {
        const char *Text;
        const char *Field;
    } const cases[] = {
        {"", ","},
        {"220.0", "220.0,"},
        {"Recover from: Inverter fault", "Recover from: Inverter fault,"},
        {"Bypass abnormal,shutdown", "\"Bypass abnormal,shutdown\","},
        {"say \"hi\"", "\"say \"\"hi\"\"\","},
        {"two\r\nlines", "\"two\r\nlines\","},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCsvWriter::CellField(QString::fromUtf8(c.Text)).toStdString(), c.Field) << c.Text;
}

TEST(TCsvWriter, WritesGbkOrUtf8WithCrLf)
{
    // Each cell is followed by a comma, and each EndLine writes CRLF, so two calls in a row leave
    // one empty line.
    for (auto encoding : {TCsvWriter::TEncoding::Gbk, TCsvWriter::TEncoding::Utf8}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TCsvWriter csv(buffer, encoding);
        csv.AddCell(QStringLiteral("时间"));
        csv.AddCell(QStringLiteral("a"));
        csv.EndLine();
        csv.EndLine();
        csv.Flush();
        const QByteArray expected = encoding == TCsvWriter::TEncoding::Gbk ? QByteArray("\xCA\xB1\xBC\xE4,a,\r\n\r\n")
                                                                          : QByteArray("时间,a,\r\n\r\n");
        // Comparing hex dumps makes a failure show the differing bytes one by one.
        EXPECT_EQ(buffer.data().toHex(' '), expected.toHex(' '));
    }
}

namespace {

// Each test gets its own temporary directory; Path resolves names inside it.
struct ExportTest : ::testing::Test {
    QTemporaryDir Dir;
    QString Path(const char *name) const { return Dir.filePath(QString::fromUtf8(name)); }
};

} // namespace

TEST_F(ExportTest, EventGridWithOneEventGivesHeaderEventAndOneEmptyLine)
{
    TEventLogModel model(0);
    model.Load({Event(At(2009, 3, 1, 12, 0, 5), 3, kEventKindAlarm, 122, kAlarmOccurred)}, {});
    WriteGridCsv(model, {0, 1, 2, 3}, Path("events.csv"));
    // The event text holds a comma, so it is quoted. The grid then adds one empty row with an
    // empty cell per exported column.
    EXPECT_EQ(ReadFileBytes(Path("events.csv")), QByteArray("Index,Time,Address,Event,\r\n"
                                                             "1,2009-03-01 12:00:05,3,\"Bypass abnormal,shutdown\",\r\n"
                                                             ",,,,\r\n"));
}

TEST_F(ExportTest, ColumnsLeftOutAreLeftOutOfEveryLineAndChineseIsGbk)
{
    TEventLogModel model(1);
    model.Load({Event(At(2009, 3, 1), 0, kEventKindEvent, kEventSoftwareOpen)}, {});
    int lastDone = -1, lastTotal = -1;
    WriteGridCsv(model, {0, 3}, Path("zh.csv"), [&](int done, int total) {
        lastDone = done;
        lastTotal = total;
        return true;
    });
    EXPECT_EQ(ReadFileBytes(Path("zh.csv")),
              GbkFromString(QStringLiteral("序号,事件,\r\n1,监控软件开启,\r\n,,\r\n")));
    // The last progress call reports done equal to total, 3 here, the same as the file's three
    // lines.
    EXPECT_EQ(lastDone, 3);
    EXPECT_EQ(lastTotal, 3);
}

TEST_F(ExportTest, AFileThatCannotBeCreatedEndsTheExportWithAnError)
{
    TEventLogModel model(0);
    // A missing parent directory and a directory occupying the name both throw ELogFileError
    // rather than returning false.
    EXPECT_THROW(WriteGridCsv(model, {0}, Path("missing-dir/x.csv")), ELogFileError);
    QDir(Dir.path()).mkdir(QStringLiteral("taken.csv"));
    EXPECT_THROW(WriteGridCsv(model, {0}, Path("taken.csv")), ELogFileError);
}

TEST_F(ExportTest, AnExistingFileIsReplaced)
{
    WriteFileBytes(Path("old.csv"), QByteArray(1000, 'x'));
    TEventLogModel model(0);
    WriteGridCsv(model, {2}, Path("old.csv"));
    // Even an empty model writes its header and two empty rows. None of the 1000 old bytes remain,
    // so the file is replaced, not overwritten in place.
    EXPECT_EQ(ReadFileBytes(Path("old.csv")), QByteArray("Address,\r\n,\r\n,\r\n"));
}

TEST_F(ExportTest, ALargeGridKeepsItsRowOrderAcrossTheBlocksItIsWrittenIn)
{
    std::vector<TDataRec> records;
    for (int i = 0; i < 40000; ++i)
        records.push_back(Sample(At(2009, 3, 1), 1, i));
    WriteRecordFile(Path("DataLog2009_03.dat"), records);
    TDataLogModel model(0);
    ASSERT_TRUE(model.Load({2009, 3, 0, 0, Path("DataLog2009_03.dat")}));
    // After this sort, row r holds value 39999 - r. Checking every line catches any rows
    // misordered where one written block meets the next.
    model.Sort(2, 1);
    WriteGridCsv(model, {2}, Path("large.csv"));
    const QList<QByteArray> lines = ReadFileBytes(Path("large.csv")).split('\n');
    ASSERT_EQ(lines.size(), 40002); // header, rows, and the empty piece after the last line end
    for (int row = 0; row < 40000; ++row)
        ASSERT_EQ(lines[row + 1], QByteArray::number(39999 - row) + ".0,\r") << row;
}

namespace {

// A grid exported from its cell texts, as any grid is.
struct CellByCell : TTextGrid {
    // Forwards every TTextGrid override, PrepareRows included, so the only thing that differs from
    // exporting the model directly is the dynamic type WriteGridCsv receives.
    const TTextGrid &Grid;
    explicit CellByCell(const TTextGrid &grid) : Grid(grid) {}
    int GridColumnCount() const override { return Grid.GridColumnCount(); }
    int GridRowCount() const override { return Grid.GridRowCount(); }
    QString GridHeaderText(int column) const override { return Grid.GridHeaderText(column); }
    QString GridCellText(int row, int column) const override { return Grid.GridCellText(row, column); }
    void PrepareRows(int from, int to) const override { Grid.PrepareRows(from, to); }
};

} // namespace

// The data log writes its lines itself; they must be the bytes its cell
// texts give, for every kind of value a damaged or odd record holds.
TEST_F(ExportTest, TheDataLogWritesTheBytesOfItsCellTexts)
{
    // Signed zeros, values on one-decimal rounding boundaries, huge and tiny magnitudes, NaN and
    // both infinities.
    const double odd[] = {0.0, -0.0, 0.04, -0.04, 0.05, -0.05, 219.95, 230.45, 9999.94, 9999.95, 12345.67, 99999.4,
                          99999.5, 1e5, -1e5, 1e300, -1e-300, 1125899906842624.0,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // NaN, negative, very large, negative fractional and zero day counts for the time field.
    const TDateTime oddTimes[] = {std::numeric_limits<double>::quiet_NaN(), -700000.0, 3e6, -0.5, 0.0};
    std::vector<TDataRec> records;
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so all 20000 records are identical on
    // every run.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        TDataRec rec = Sample(At(2009, 3, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), static_cast<std::uint8_t>(next() % 256),
                              (next() % 5000000) / 1000.0 - 100.0);
        double *values[] = {&rec.InputVolt[1], &rec.InputVolt[2], &rec.OutputVolt[0], &rec.OutputVolt[1],
                            &rec.OutputVolt[2], &rec.LoadPercent[0], &rec.LoadPercent[1], &rec.LoadPercent[2],
                            &rec.OutputFreq, &rec.DcVolt};
        for (double *value : values)
            *value = next() % 3 == 0 ? odd[next() % std::size(odd)] : (next() % 2000000) / 997.0 - 50.0;
        rec.BattCapacity = static_cast<std::int32_t>(next() % 300) - 100;
        rec.BattBackupTime = static_cast<std::int16_t>(next());
        // Every thousandth record gets an odd time, cycling through the five.
        if (i % 1000 == 0)
            rec.Time = oddTimes[(i / 1000) % std::size(oddTimes)];
        records.push_back(rec);
    }
    WriteRecordFile(Path("DataLog2009_03.dat"), records);
    TDataLogModel model(0);
    ASSERT_TRUE(model.Load({2009, 3, 0, 0, Path("DataLog2009_03.dat")}));
    model.Sort(5, 1);
    // Columns 2 and 0 appear twice, so each line repeats them at its end.
    const std::vector<int> columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 0};
    WriteGridCsv(model, columns, Path("lines.csv"));
    WriteGridCsv(CellByCell(model), columns, Path("cells.csv"));
    const QByteArray written = ReadFileBytes(Path("lines.csv"));
    // The header plus one line per record gives 20001 line ends.
    EXPECT_EQ(written.count('\n'), 20001);
    // Comparing with == rather than EXPECT_EQ keeps a failure from printing megabytes of bytes.
    EXPECT_TRUE(written == ReadFileBytes(Path("cells.csv")));

    // A grid shorter than the viewer's rows: its empty rows too.
    WriteRecordFile(Path("DataLog2009_04.dat"), std::vector<TDataRec>{records[0], records[1000]});
    // Two records fill fewer rows than the grid shows, so the empty padding rows are compared as
    // well.
    TDataLogModel few(1);
    ASSERT_TRUE(few.Load({2009, 4, 0, 0, Path("DataLog2009_04.dat")}));
    WriteGridCsv(few, columns, Path("few-lines.csv"));
    WriteGridCsv(CellByCell(few), columns, Path("few-cells.csv"));
    EXPECT_EQ(ReadFileBytes(Path("few-lines.csv")).toHex(' '), ReadFileBytes(Path("few-cells.csv")).toHex(' '));
}

// A month file cut under the export is read as it is now: the rows of
// records it lost are zeros, the others as they were. It is cut after the
// first block is written, while the second is made; the third is made
// after the cut.
TEST_F(ExportTest, AMonthFileCutDuringTheExportIsReadAsItIsNow)
{
    std::vector<TDataRec> records;
    for (int i = 0; i < 40000; ++i)
        records.push_back(Sample(At(2009, 3, 1, 0, i % 60), 1, i));
    WriteRecordFile(Path("DataLog2009_03.dat"), records);
    TDataLogModel model(0);
    ASSERT_TRUE(model.Load({2009, 3, 0, 0, Path("DataLog2009_03.dat")}));
    model.Sort(2, 1); // the last records first
    bool cut = false;
    ASSERT_TRUE(WriteGridCsv(model, {0, 2}, Path("cut.csv"), [&](int done, int) {
        // The cut happens only once and only after the first block is reported, leaving 1000
        // records in the file.
        if (done > 1 && !cut) {
            QFile file(Path("DataLog2009_03.dat"));
            cut = file.resize(qint64{1000} * TDataRec::kSize);
        }
        return true;
    }));
    ASSERT_TRUE(cut);
    const QList<QByteArray> lines = ReadFileBytes(Path("cut.csv")).split('\n');
    ASSERT_EQ(lines.size(), 40002);
    EXPECT_EQ(lines[1], "2009-03-01 00:39:00,39999.0,\r") << "before the cut";
    EXPECT_EQ(lines[35001], "1899-12-30 00:00:00,0.0,\r") << "cut away";
    EXPECT_EQ(lines[39999], "2009-03-01 00:01:00,1.0,\r") << "still in the file";
}

TEST_F(ExportTest, ACancelledExportLeavesNoFileAndTheOldOneAsItWas)
{
    std::vector<TDataRec> records(40000, Sample(At(2009, 3, 1), 1));
    WriteRecordFile(Path("DataLog2009_03.dat"), records);
    TDataLogModel model(0);
    ASSERT_TRUE(model.Load({2009, 3, 0, 0, Path("DataLog2009_03.dat")}));
    WriteFileBytes(Path("old.csv"), "an earlier export\r\n");
    // With cancelAt 0 the first progress call cancels; with 1 one call passes and the next
    // cancels.
    for (int cancelAt : {0, 1}) { // before the first block, and after it
        int calls = 0;
        EXPECT_FALSE(WriteGridCsv(model, {0, 1, 2}, Path("old.csv"), [&](int, int) { return calls++ < cancelAt; }));
        EXPECT_FALSE(WriteGridCsv(model, {0, 1, 2}, Path("new.csv"), [&](int, int) { return false; }));
        EXPECT_EQ(ReadFileBytes(Path("old.csv")), QByteArray("an earlier export\r\n"));
        // Only the source file and the old export remain, so neither new.csv nor any partial file
        // is left behind.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files),
                  (QStringList{QStringLiteral("DataLog2009_03.dat"), QStringLiteral("old.csv")}));
    }
}
