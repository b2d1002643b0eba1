#pragma once

#include "link/outgoingframes.h"
#include "link/portrefusal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

namespace ork {

// The few operations the bench needs of a serial port. The device takes
// effect at the next open; settings apply at once to an open port. The port
// reads no settings of its own: the program turns the operator's COMn into a
// device.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The system device the next open() goes for ("/dev/ttyUSB0"); empty
    // when no device holds the port the operator chose: open() then fails.
    virtual void setDevice(const QString& device) = 0;
    // "9600,N,8,1": speed, parity, data bits, stop bits. False when not understood.
    virtual bool setSettings(const QString& settings) = 0;
    // Received bytes not yet read are held up to about this many; what
    // arrives beyond is dropped.
    virtual void setReceiveBufferSize(int bytes) = 0;
    // Whether that bound applies: only while answers are not being read;
    // a reader that waits before reading gets everything that came.
    virtual void setHeldBytesBounded(bool bounded) = 0;
    // False when the port does not exist or can't be opened.
    virtual bool open() = 0;
    // Why the last open() failed.
    virtual PortOpenFailure openFailure() const = 0;
    // Writes out what is queued first, running events meanwhile, for at most
    // the time those bytes need at the line speed plus a margin, and no
    // longer once the far end has taken nothing for a few seconds; what is
    // left then is dropped. Returns the frames that did not wholly leave.
    virtual QList<UnsentFrame> close() = 0;
    // The same without running events, for a program ending without an event loop.
    virtual QList<UnsentFrame> closeWithoutEvents() = 0;
    // Ends a close's wait now, from an event handled during it.
    virtual void abandonDrain() = 0;
    virtual bool isOpen() const = 0;
    // Queues every byte for sending and returns at once.
    virtual bool write(QByteArrayView bytes, FramePart part = FramePart::Start) = 0;
    // Everything held since the last read.
    virtual QByteArray readAll() = 0;

signals:
    void dataReceived();
    // The first byte dropped since the last read: the held bytes reached `bound`.
    void receiveOverflow(qsizetype bound);
    // The open port failed (device gone, I/O error); it has been closed, and
    // `unsent` are the frames that did not wholly leave.
    void connectionLost(const QString& reason, const QList<ork::UnsentFrame>& unsent);
    // While a close waits: the bytes still to leave and the most it waits yet.
    void drainProgress(qint64 bytesLeft, qint64 millisecondsLeft);
};

} // namespace ork
