#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QSaveFile;
class QTcpSocket;

// One GET whose reply body goes straight into a file as it arrives: the
// data log of a month is a gigabyte and more, which Qt's network access
// hands on slower than a socket read in this thread (bench/consolelog). Speaks
// just the HTTP/1.1 that orvand answers with: a status line, headers, and a
// body of Content-Length bytes or in chunks.
//
// finished(status, errorBody, failure, bytes) is called once: status 0
// with the failure when no whole reply came (no connection, a broken
// chunk, nothing for the stall time), else the HTTP status with the body
// of an error reply, or with a failure to write the file.
class THttpFileDownload : public QObject
{
public:
    using TFinished = std::function<void(int status, const QByteArray &errorBody, const QString &failure, qint64 bytes)>;

    // Starts at once; the object deletes itself after finished.
    THttpFileDownload(const QUrl &url, const QByteArray &authorization, const QList<QSslCertificate> &caCertificates,
                      int stallMs, QSaveFile &file, TFinished finished, QObject *parent);

private:
    enum class TPhase { Head, ChunkSize, ChunkData, ChunkEnd, Trailer, Body };

    void Read();
    // One step of the reply; false when it needs more bytes.
    bool Step();
    void Take(const char *data, qsizetype size);
    bool Finish();
    bool Fail(const QString &why);

    QSaveFile &FFile;
    TFinished FFinished;
    QTcpSocket *FSocket = nullptr;
    QTimer FStall;
    QByteArray FIn;
    qsizetype FAt = 0;
    TPhase FPhase = TPhase::Head;
    int FStatus = 0;
    qint64 FRemaining = -1;
    qint64 FBytes = 0;
    QByteArray FErrorBody;
    QString FFailedWrite;
    bool FDone = false;
};
