#include "link/qtserialport.h"

#include "link/portdirectory.h"

#include <QStringList>

namespace ork {

bool parseLineSettings(const QString& text, LineSettings& settings)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return false;
    bool ok = false;
    const int baud = fields[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    LineSettings parsed;
    parsed.baudRate = baud;
    const QString parity = fields[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        parsed.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        parsed.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        parsed.parity = QSerialPort::OddParity;
    else
        return false;
    const int dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return false;
    parsed.dataBits = QSerialPort::DataBits(dataBits);
    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        parsed.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("2"))
        parsed.stopBits = QSerialPort::TwoStop;
    else
        return false;
    settings = parsed;
    return true;
}

QtSerialPort::QtSerialPort(QObject* parent) : SerialPort(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::dataReceived);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::handleError);
    setPortNumber(portNumber_);
    setSettings(QStringLiteral("9600,N,8,1"));
}

QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::setPortNumber(int portNumber)
{
    portNumber_ = portNumber;
}

bool QtSerialPort::setSettings(const QString& text)
{
    LineSettings settings;
    if (!parseLineSettings(text, settings))
        return false;
    // QSerialPort keeps these while closed and applies them at once while open.
    port_.setBaudRate(settings.baudRate);
    port_.setParity(settings.parity);
    port_.setDataBits(settings.dataBits);
    port_.setStopBits(settings.stopBits);
    return true;
}

void QtSerialPort::setReceiveBufferSize(int)
{
    // The receive buffer of the original control only bounded its own copy;
    // QSerialPort must keep everything so no answer byte is lost before a read.
}

bool QtSerialPort::open()
{
    if (port_.isOpen())
        return true;
    if (deviceName_.isEmpty()) {
        // No device holds this number now: nothing to open.
        const ResolvedPort resolved = resolveSystemPort(portNumber_);
        if (resolved.source == ResolvedPort::Source::Nothing) {
            port_.setPortName(QString());
            return false;
        }
        port_.setPortName(resolved.device);
    } else {
        port_.setPortName(deviceName_);
    }
    port_.setFlowControl(QSerialPort::NoFlowControl);
    return port_.open(QIODevice::ReadWrite);
}

void QtSerialPort::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialPort::isOpen() const
{
    return port_.isOpen();
}

bool QtSerialPort::write(QByteArrayView bytes)
{
    if (!port_.isOpen())
        return false;
    return port_.write(bytes.data(), bytes.size()) == bytes.size();
}

QByteArray QtSerialPort::readAll()
{
    return port_.readAll();
}

void QtSerialPort::handleError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // A hung-up line keeps raising errors at full speed while open: close
        // here and now, so not one more is delivered.
        if (port_.isOpen()) {
            const QString reason = port_.errorString();
            port_.close();
            emit connectionLost(reason);
        }
        break;
    default:
        break;
    }
}

} // namespace ork
