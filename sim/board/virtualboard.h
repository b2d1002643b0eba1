#pragma once

#include "chip/chipmodel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace ork::sim {

// The chip model on a real line and a real clock: reads what arrives on a
// descriptor (a pty master or a serial device), writes the answers back, and
// wakes up when speech ends. Never blocks: answers the line can't take yet
// wait in order until it can.
class VirtualBoard : public QObject {
    Q_OBJECT
public:
    // The descriptor stays the caller's; it is made non-blocking.
    explicit VirtualBoard(int descriptor, ChipObserver* observer = nullptr,
                          QObject* parent = nullptr);
    ~VirtualBoard() override;

    // Sends the power-up answer 0x4A.
    void powerUp();
    // See ChipModel::setCharactersPerSecond().
    void setCharactersPerSecond(double charactersPerSecond)
    {
        chip_.setCharactersPerSecond(charactersPerSecond);
    }

    SimTime now() const { return SimTime(clock_.elapsed()); }
    const ChipModel& chip() const { return chip_; }
    qint64 bytesReceived() const { return received_; }
    qint64 bytesSent() const { return sent_; }

signals:
    // Every byte the line delivered, in order, before the chip sees it.
    void bytesArrived(const QByteArray& bytes);
    // The line went away (device unplugged, far end closed); the board stops.
    void lineLost(const QString& reason);

private:
    void readLine();
    void writeOutbox();
    void send(const QByteArray& answers);
    void timeUp();
    void armTimer();
    void lose(const QString& reason);

    int descriptor_;
    ChipModel chip_;
    QElapsedTimer clock_;
    QSocketNotifier readNotifier_;
    QSocketNotifier writeNotifier_;
    QTimer deadline_;
    QByteArray outbox_;
    qint64 received_ = 0;
    qint64 sent_ = 0;
    bool lost_ = false;
};

} // namespace ork::sim
