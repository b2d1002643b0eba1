#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <memory>

namespace ork {

// Report lengths in bytes, the report number in front included (33 for the
// board's bridge: a report number and 32 data bytes).
struct HidReportLengths {
    qint16 input = 0;
    qint16 output = 0;
    bool operator==(const HidReportLengths&) const = default;
};

// One opened HID device; destroying it closes the device.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    virtual HidReportLengths reportLengths() const = 0;
    // Writes one output report whose byte 0 is the report number.
    // Returns the bytes written, or -1 when the report could not be written.
    virtual int writeReport(QByteArrayView report) = 0;
    // Reads one input report into `report` (sized by the caller), report
    // number first, 0 for a device without numbered reports. Returns the
    // bytes read, 0 when nothing came within `limit`, -1 when the device is gone.
    virtual int readReport(QByteArray& report, std::chrono::milliseconds limit) = 0;
    // A descriptor that polls readable once an input report has come since
    // the last clearReadiness(), and when the device is gone: what an event
    // loop watches instead of reading on a timer. -1 for a device that can't
    // tell, which is read only when asked.
    virtual int readinessDescriptor() const = 0;
    virtual void clearReadiness() = 0;
};

// What a search for a device found: the opened device, or nothing; when a
// matching device is there but none could be opened (no permission, in use),
// why, in the HID library's own words.
struct HidOpening {
    HidOpening(std::nullptr_t = nullptr) {}
    template <typename Device>
    HidOpening(std::unique_ptr<Device> opened) : device(std::move(opened))
    {
    }
    static HidOpening refused(QString reason)
    {
        HidOpening opening;
        opening.refusedBecause = std::move(reason);
        return opening;
    }

    std::unique_ptr<HidDevice> device;
    QString refusedBecause;
};

// Finds HID devices by vendor and product number.
class HidBackend {
public:
    virtual ~HidBackend() = default;

    // The first present device with these numbers that could be opened.
    virtual HidOpening openFirst(quint16 vendorId, quint16 productId) = 0;
};

} // namespace ork
