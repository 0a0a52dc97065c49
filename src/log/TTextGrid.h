#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A table of texts as a log viewer shows it: a header row and data rows in
// their current order, the empty rows the viewer keeps included. The CSV
// export reads it through this, so it writes exactly what is on screen.
class TTextGrid {
public:
    virtual ~TTextGrid() = default;

    virtual int GridColumnCount() const = 0;
    virtual int GridRowCount() const = 0;
    virtual QString GridHeaderText(int column) const = 0;
    virtual QString GridCellText(int row, int column) const = 0;

    // Readies rows [from, to) so that their cells can be read from several
    // threads at once, until the next call. A grid that reads its rows from
    // a file reads them here, in one pass.
    virtual void PrepareRows(int from, int to) const
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }

    // Appends the CSV lines of rows [from, to), prepared as above, in the
    // given columns: the bytes TCsvWriter would write for their cell texts
    // in either encoding. May be called from several threads at once for
    // parts of the prepared rows. False when this grid leaves that to the
    // cell texts.
    virtual bool AppendCsvLines(int from, int to, const std::vector<int> &columns, QByteArray &out) const
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
        Q_UNUSED(columns);
        Q_UNUSED(out);
        return false;
    }
};
