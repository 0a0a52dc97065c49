/*
 * Shows a scrolling log of the bus frames that a TConsoleSource reports, one line per frame. The
 * constructor builds the text view, the Hex and Pause boxes and a Clear button, then connects the
 * source's frameReceived signal to AddFrame. Showing the window switches frame reporting on
 * through SetFrames, and hiding it switches reporting off, so frames arrive only while the window
 * is visible.
 */
#include "gui/protocol/TFrmConsoleTrace.h"

#include "protocol/TraceLines.h"
#include "service/TConsoleSource.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmConsoleTrace::TFrmConsoleTrace(TConsoleSource &console, QWidget *parent)
    : QWidget(parent, Qt::Window), FConsole(console), FLines(new QPlainTextEdit(this)),
      FHex(new QCheckBox(QStringLiteral("Hex"), this)), FPause(new QCheckBox(QStringLiteral("Pause"), this))
{
    setObjectName(QStringLiteral("FrmConsoleTrace"));
    setWindowTitle(QStringLiteral("Trace (read-only): frames of orvand"));
    FLines->setObjectName(QStringLiteral("memConsoleTrace"));
    FLines->setReadOnly(true);
    // Caps the view at kMaxLines blocks; once it is full, the oldest lines drop off the top as new
    // ones are appended.
    FLines->setMaximumBlockCount(kMaxLines);
    FLines->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    FLines->setFont(mono);
    FHex->setObjectName(QStringLiteral("ckbConsoleTraceHex"));
    // Hex starts checked; AddFrame reads it for each frame, so toggling it changes only the lines
    // added afterwards.
    FHex->setChecked(true);
    FPause->setObjectName(QStringLiteral("ckbConsoleTracePause"));
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("btnConsoleTraceClear"));
    connect(clear, &QPushButton::clicked, FLines, &QPlainTextEdit::clear);

    auto *controls = new QHBoxLayout;
    controls->addWidget(FHex);
    controls->addWidget(FPause);
    controls->addStretch(1);
    controls->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(FLines);
    resize(760, 480);

    connect(&FConsole, &TConsoleSource::frameReceived, this, &TFrmConsoleTrace::AddFrame);
}

void TFrmConsoleTrace::AddFrame(int bus, bool sent, const QDateTime &time, const QByteArray &bytes)
{
    // While paused, frames are dropped rather than queued, so they never show up later.
    if (FPause->isChecked())
        return;
    // The host of the bus is written only when the source has more than one bus. With two buses a
    // line reads "time host TX bytes"; with one it reads "time TX bytes".
    const QString busText = FConsole.BusCount() > 1 ? QStringLiteral(" %1").arg(FConsole.Connection(bus).HostText()) : QString();
    FLines->appendPlainText(QStringLiteral("%1%2 %3 %4")
                                .arg(time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")), busText,
                                     sent ? QStringLiteral("TX") : QStringLiteral("RX"),
                                     TraceFrameLine(bytes, FHex->isChecked())));
}

void TFrmConsoleTrace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The base handler runs first, then frames are requested; together with hideEvent this ties
    // reporting to visibility.
    FConsole.SetFrames(true);
}

void TFrmConsoleTrace::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FConsole.SetFrames(false);
}
