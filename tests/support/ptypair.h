#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// A pseudo-terminal pair: the bench opens the slave as its serial port, the
// test plays the board on the raw master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int masterDescriptor() const { return master_; }

    void write(const QByteArray& bytes);
    // Reads until `count` bytes have come or the time is up; events are
    // processed meanwhile so the bench can keep sending.
    QByteArray readAtLeast(qsizetype count, std::chrono::milliseconds limit);
    // Whatever has arrived, without waiting.
    QByteArray readAvailable();
    // The far end vanishes: the slave is hung up.
    void closeMaster();

private:
    int master_ = -1;
    int slaveKeeper_ = -1;
    QString slavePath_;
};
