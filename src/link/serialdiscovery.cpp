/*
 * Builds the list of serial devices from Qt's port list, adding USB facts read from sysfs by tty
 * name. Each listed port is first copied into a plain struct and then described, so that step
 * needs no QSerialPortInfo and works on whatever sysfs root it is given. A port gets its identity
 * from sysfs, failing that from Qt's USB ids, and failing that from its device node.
 */
#include "link/serialdiscovery.h"

#include "files/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace ork {

namespace {

// A tty sits at most a few levels below its USB interface
// (…/1-1:1.0/ttyUSB0 for usb-serial, …/1-1:1.0 itself for ACM).
constexpr int interfaceSearchDepth = 4;

// Gives an empty string when nothing could be read, so a device without a serial attribute looks
// the same as one with a blank one.
QString readAttribute(const QDir& folder, const char* name)
{
    // sysfs attributes are one short line.
    const auto bytes = readFileStart(folder.filePath(QString::fromLatin1(name)), 256);
    return QString::fromUtf8(bytes.value_or(QByteArray())).trimmed();
}

// Pads to four lower-case hex digits, so 0x403 gives "0403"; an absent id gives an empty string.
QString hex4(std::optional<quint16> value)
{
    return value ? QStringLiteral("%1").arg(*value, 4, 16, QLatin1Char('0')) : QString();
}

} // namespace

std::optional<SysfsUsbSerial> readUsbSerialFromSysfs(const QString& sysfsRoot,
                                                     const QString& ttyName)
{
    const QString link =
        sysfsRoot + QStringLiteral("/class/tty/") + ttyName + QStringLiteral("/device");
    // The link is resolved before climbing, because cdUp works on the path's text and would
    // otherwise climb /class/tty instead of the device tree.
    const QString resolved = QFileInfo(link).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    QDir folder(resolved);
    // Looks at four folders at most, so it climbs three times: from …/1-1:1.0/ttyUSB0 one climb
    // finds the interface.
    for (int level = 1; !QFileInfo::exists(folder.filePath(QStringLiteral("bInterfaceNumber")));
         ++level) {
        if (level >= interfaceSearchDepth || !folder.cdUp())
            return std::nullopt;
    }
    const QDir interfaceFolder = folder;
    QDir device = folder;
    if (!device.cdUp() || !QFileInfo::exists(device.filePath(QStringLiteral("idVendor"))))
        return std::nullopt;

    SysfsUsbSerial usb;
    usb.facts.vendorId = readAttribute(device, "idVendor").toLower();
    usb.facts.productId = readAttribute(device, "idProduct").toLower();
    usb.facts.serialNumber = readAttribute(device, "serial");
    usb.facts.interfaceNumber = readAttribute(interfaceFolder, "bInterfaceNumber");
    // The folder name is the place on the bus, "1-1" for the interface 1-1:1.0.
    usb.facts.portPath = device.dirName();
    usb.product = readAttribute(device, "product");
    usb.manufacturer = readAttribute(device, "manufacturer");
    return usb;
}

SerialDevice describeListedPort(const ListedPort& port, const QString& sysfsRoot)
{
    SerialDevice device;
    device.node = port.systemLocation;
    device.description = port.description;
    device.manufacturer = port.manufacturer;
    if (const auto usb = readUsbSerialFromSysfs(sysfsRoot, port.portName)) {
        device.onUsb = true;
        device.identity = usbSerialIdentity(usb->facts);
        if (device.description.isEmpty())
            device.description = usb->product;
        if (device.manufacturer.isEmpty())
            device.manufacturer = usb->manufacturer;
    } else if (port.vendorId && port.productId) {
        // USB by Qt's word only (sysfs elsewhere, or hidden): no interface or port known.
        device.onUsb = true;
        UsbSerialFacts facts;
        facts.vendorId = hex4(port.vendorId);
        facts.productId = hex4(port.productId);
        facts.serialNumber = port.serialNumber;
        facts.portPath = port.portName;
        device.identity = usbSerialIdentity(facts);
    } else {
        device.identity = onBoardSerialIdentity(port.systemLocation);
    }
    return device;
}

QList<SerialDevice> presentSerialDevices(const QString& sysfsRoot)
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ListedPort port;
        port.portName = info.portName();
        port.systemLocation = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        // An id Qt lacks stays unset instead of 0, which keeps describeListedPort from taking the
        // port for USB.
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        devices.append(describeListedPort(port, sysfsRoot));
    }
    return devices;
}

} // namespace ork
