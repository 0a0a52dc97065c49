#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

class QTcpSocket;

// Clients the NUT server turned away because it serves as many as it may.
// Closing at once is not enough: NUT's clients send STARTTLS first and read
// the refusal as its answer, then write their real request into a closed
// socket and report only "Broken pipe". So a refused client is told why at
// once and for each line it sends, and is closed after a few lines or a
// short grace, whichever comes first; the number held so is capped too, so
// refusing costs little even when many knock.
class TNutRefusedClients : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxAnswers = 4;      // lines answered before the close
    static constexpr int kGraceMs = 3000;      // the longest a refused client is held
    static constexpr int kMaxHeld = 64;        // refused clients held at once; more are closed at once

    // The line a refused client reads; NUT clients take the word after ERR.
    static const QByteArray kRefusal;

    explicit TNutRefusedClients(QObject *parent = nullptr);
    ~TNutRefusedClients() override;

    // Tells the socket why and takes it over.
    void Refuse(QTcpSocket *socket);
    // Closes those held for longer than the grace; the server's sweep calls it.
    void Sweep();
    int HeldCount() const { return static_cast<int>(FHeld.size()); }

private:
    struct THeld {
        QTcpSocket *Socket = nullptr;
        QElapsedTimer Since;
        int Answered = 0;
    };

    void OnReadyRead(QTcpSocket *socket);
    void Close(QTcpSocket *socket);
    void Forget(QTcpSocket *socket);

    std::vector<THeld> FHeld;
};
