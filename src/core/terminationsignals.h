#pragma once

#include <QObject>
#include <QSocketNotifier>

// SIGTERM, SIGHUP and SIGINT, turned into a signal of the event loop: the
// handler only writes a byte to a socket, which is signal-safe, and the
// loop reads it. One per program.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* notifier_ = nullptr;
};
