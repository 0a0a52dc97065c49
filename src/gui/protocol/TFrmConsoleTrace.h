#pragma once

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class TConsoleSource;

// The Trace window of a console: the frames that the orvand services send
// on their buses and the blocks they receive, as they report them, newest
// at the bottom. Read-only: a console sends nothing on a bus. While it is
// shown the streams bring the frames; hidden, they do not.
class TFrmConsoleTrace : public QWidget
{
    Q_OBJECT

public:
    // Lines kept; older ones scroll away.
    static constexpr int kMaxLines = 2000;

    explicit TFrmConsoleTrace(TConsoleSource &console, QWidget *parent = nullptr);

    // One frame as a line: time, bus (with several), direction, bytes.
    void AddFrame(int bus, bool sent, const QDateTime &time, const QByteArray &bytes);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TConsoleSource &FConsole;
    QPlainTextEdit *FLines;
    QCheckBox *FHex;
    QCheckBox *FPause;
};
