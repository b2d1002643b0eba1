#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

namespace ork {

// A program that holds a serial device, as its lock file or /proc says.
struct PortHolder {
    qint64 pid = 0;
    QString program; // "minicom"; empty when only the process number is known
    bool operator==(const PortHolder&) const = default;
};

// Who else has `device` ("/dev/ttyUSB0") open, where this user may see it:
// a live process named in a UUCP lock file ("LCK..ttyUSB0", as Qt and
// minicom write them, in `lockFolders`), else one of /proc/<pid>/fd
// (fuser's way, under `procRoot`). Not this process.
std::optional<PortHolder> serialPortHolder(const QString& device,
                                           const QStringList& lockFolders = {},
                                           const QString& procRoot = QStringLiteral("/proc"));

// Why a serial device did not open.
struct PortOpenFailure {
    enum class Kind {
        NoDevice,     // no device holds the port number now
        Missing,      // the device node is not there
        NotPermitted, // this user may not read and write it
        Busy,         // another program has it
        Other,
    };
    Kind kind = Kind::Other;
    QString device;
    QString reason; // the system's words
    QString group;  // NotPermitted: the group that may use it ("dialout")
    std::optional<PortHolder> holder;
};

// Looks at `device` after QSerialPort failed to open it with `error`.
PortOpenFailure diagnosePortOpenFailure(const QString& device, QSerialPort::SerialPortError error,
                                        const QString& reason);

} // namespace ork
