#pragma once

#include "link/portnumbering.h"

#include <QList>
#include <QString>

#include <optional>

namespace ork {

// What Qt's port list says of one device. Without a udev daemon Qt leaves the
// USB fields empty; sysfs still has them.
struct ListedPort {
    QString portName;       // "ttyUSB0"
    QString systemLocation; // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

// What sysfs under `sysfsRoot` ("/sys", or a tree made by a test) shows of the
// USB device behind a tty: the interface that carries the tty and the device
// above it. Nothing for a tty that is not on USB.
struct SysfsUsbSerial {
    UsbSerialFacts facts;
    QString product; // the device's own name for itself
    QString manufacturer;
};
std::optional<SysfsUsbSerial> readUsbSerialFromSysfs(const QString& sysfsRoot,
                                                     const QString& ttyName);

// The device with its identity: sysfs first, so the identity is the same
// whether a udev daemon runs or not; Qt's fields where sysfs has nothing.
SerialDevice describeListedPort(const ListedPort& port, const QString& sysfsRoot);

// Every serial device present (QSerialPortInfo::availablePorts()).
QList<SerialDevice> presentSerialDevices(const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace ork
