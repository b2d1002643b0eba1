#pragma once

#include "board/usbbridge.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

namespace ork::sim {

struct UhidBridgeSettings {
    int outputReportBytes = bridge::reportBytes;
    // The bridge is unplugged when this output report (from 1) arrives; 0: never.
    int vanishAtReport = 0;
    // The chip's speaking pace (see ChipModel::setCharactersPerSecond()).
    double charactersPerSecond = ChipModel::naturalCharactersPerSecond;
};

// The virtual bridge as a real HID device of this machine's kernel, through
// /dev/uhid: the kernel gives it a hidraw node that hidapi finds like the
// board's own bridge. Needs root or write access to /dev/uhid.
class UhidBridge : public QObject {
    Q_OBJECT
public:
    UhidBridge(ChipObserver* observer, UhidBridgeSettings settings, QObject* parent = nullptr);
    ~UhidBridge() override;

    // Opens /dev/uhid and creates the device; false with the reason if it can't.
    bool create(QString* error);

signals:
    // A line for the board's log.
    void said(const QString& line);
    // The device is gone (unplugged as asked, or /dev/uhid refused an input report).
    void gone();

private:
    void readEvents();
    void output(QByteArrayView report);
    void refuseReportRequest(quint32 replyType, quint32 id);
    void send(const QByteArray& bytes);
    void timeUp();
    void armTimer();
    void unplug(const QString& why);
    SimTime now() const { return SimTime(clock_.elapsed()); }

    UhidBridgeSettings settings_;
    VirtualBridge bridge_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QElapsedTimer clock_;
    QTimer deadline_;
    int reports_ = 0;
    int acknowledgements_ = 0;
};

} // namespace ork::sim
