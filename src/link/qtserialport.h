#pragma once

#include "link/serialport.h"

#include <QSerialPort>

namespace ork {

// The serial port on QSerialPort, COMn mapped to a device by resolveSystemPort().
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void setPortNumber(int portNumber) override;
    // Opens this device instead of the one behind the port number; empty
    // goes back to the port number.
    void setDeviceName(const QString& device) { deviceName_ = device; }
    // The device the last open() went for, and why it failed, in the system's words.
    QString deviceTried() const { return port_.portName(); }
    QString openError() const { return port_.errorString(); }
    bool setSettings(const QString& settings) override;
    void setReceiveBufferSize(int bytes) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(QByteArrayView bytes) override;
    QByteArray readAll() override;

private:
    void handleError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    int portNumber_ = 1;
    QString deviceName_;
};

// Parses "9600,N,8,1"; false when the text is not a line setting.
struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
bool parseLineSettings(const QString& text, LineSettings& settings);

} // namespace ork
