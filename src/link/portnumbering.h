#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ork {

inline constexpr int firstPortNumber = 1;
inline constexpr int lastPortNumber = 20;

// A serial device that is present, as discovery describes it.
struct SerialDevice {
    QString node;         // "/dev/ttyUSB0"
    QString identity;     // what its COM number sticks to (serialDeviceIdentity)
    bool onUsb = false;   // a USB adapter or ACM device, not an on-board port
    QString description;  // "FT232R USB UART", may be empty
    QString manufacturer; // "FTDI", may be empty
    bool operator==(const SerialDevice&) const = default;
};

// What a USB device shows of itself; empty fields are unknown.
struct UsbSerialFacts {
    QString vendorId;        // four lower-case hex digits, "0403"
    QString productId;       // "6001"
    QString serialNumber;    // "A50285BI"
    QString interfaceNumber; // two hex digits, "00"
    QString portPath;        // where it is plugged in, "1-1.2"
};

// The identity of a USB serial device: vendor, product, serial number and
// interface; an adapter without a serial number is known by the USB port it is
// plugged into instead. "usb:0403:6001:A50285BI:00", "usb:0403:6001:@1-1.2:00".
QString usbSerialIdentity(const UsbSerialFacts& facts);
// An on-board port is known by its device node: "tty:/dev/ttyS0".
QString onBoardSerialIdentity(const QString& node);

// COM number -> identity of the device that holds it.
using PortAssignments = std::map<int, QString>;

// What is kept between runs: the numbers, which of them the bench gave an
// on-board port by itself, and the product names their devices had.
struct PortNumbers {
    PortAssignments assignments;
    // An on-board port the operator has not chosen: the board's adapter may
    // still take its number.
    std::set<int> provisional;
    std::map<int, QString> productNames;
    bool operator==(const PortNumbers&) const = default;
};

// The numbering after seeing `present`: every stored number stays with its
// device, present or not; a device seen for the first time takes the lowest
// free number, USB and ACM devices before on-board ports, each group in the
// order of their nodes. A USB or ACM device seen for the first time first
// takes the numbers on-board ports hold provisionally; they move up behind it.
// A device finds no number when all twenty are taken.
PortNumbers numberPorts(const QList<SerialDevice>& present, const PortNumbers& stored);
// The same with every stored number chosen by the operator.
PortAssignments assignPortNumbers(const QList<SerialDevice>& present,
                                  const PortAssignments& stored);

// Stored entries as the settings file holds them ("COM3" -> identity), with
// everything unusable dropped: names that are not COM1 to COM20, empty
// identities, and an identity stored twice (the lower number keeps it).
PortAssignments assignmentsFromEntries(const std::map<QString, QString>& entries);
std::map<QString, QString> entriesFromAssignments(const PortAssignments& assignments);

// "COM1" .. "COM20".
QString portEntryName(int portNumber);
// 3 for "COM3" (any case); nothing for anything else.
std::optional<int> portNumberFromName(QStringView name);

// What COMn opens.
struct ResolvedPort {
    enum class Source { Environment, Assigned, Nothing };
    Source source = Source::Nothing;
    QString device;                     // empty when Source::Nothing
    std::optional<SerialDevice> holder; // the present device that holds the number
    QString reservedFor;                // Source::Nothing: the absent device that holds it
    QString reservedForName;            // and its product name when it was last seen
};
using EnvironmentLookup = std::function<QString(const QString& name)>;
// $ORK7350_COM<n> when set (it overrides everything, and is the way to reach a
// pty); otherwise the present device that holds number n.
ResolvedPort resolvePort(int portNumber, const EnvironmentLookup& environment,
                         const PortAssignments& assignments, const QList<SerialDevice>& present);

// The name of the variable that points COMn at a device: "ORK7350_COM3".
QString portEnvironmentVariable(int portNumber);

} // namespace ork
