#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

namespace ork {

// The few operations the bench needs of a serial port. The port number takes
// effect at the next open; settings apply at once to an open port.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setPortNumber(int portNumber) = 0;
    // "9600,N,8,1": speed, parity, data bits, stop bits. False when not understood.
    virtual bool setSettings(const QString& settings) = 0;
    virtual void setReceiveBufferSize(int bytes) = 0;
    // False when the port does not exist or can't be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues every byte for sending and returns at once.
    virtual bool write(QByteArrayView bytes) = 0;
    virtual QByteArray readAll() = 0;

signals:
    void dataReceived();
    // The open port failed (device gone, I/O error); it has been closed.
    void connectionLost(const QString& reason);
};

} // namespace ork
