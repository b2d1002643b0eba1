#include "link/hidapibackend.h"

#include "files/safefile.h"
#include "link/hiddescriptor.h"

#include <QRegularExpression>

#include <hidapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ork {

namespace {

QString hidapiError(hid_device* device)
{
    const wchar_t* text = hid_error(device);
    return text ? QString::fromWCharArray(text) : QString();
}

std::optional<QByteArray> readReportDescriptor(const char* devicePath)
{
    const auto path = hidrawReportDescriptorPath(QString::fromLocal8Bit(devicePath));
    if (!path)
        return std::nullopt;
    // The kernel's descriptors are at most 4096 bytes.
    return readFileStart(*path, 4096);
}

// A handle of its own on the hidraw node, read only to learn that reports
// came: hidraw gives every open handle its copy of each input report, and
// hidapi 0.13 shows no descriptor of its own (nor may a second thread read
// while the window writes: both calls rewrite the device's error text).
int openDoorbell(const char* devicePath)
{
    return ::open(devicePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device* device, HidReportLayout layout, int doorbell)
        : device_(device), layout_(layout), doorbell_(doorbell)
    {
    }
    ~HidapiDevice() override
    {
        ::close(doorbell_);
        hid_close(device_);
    }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    HidReportLengths reportLengths() const override { return layout_.lengths; }

    int writeReport(QByteArrayView report) override
    {
        return hid_write(device_, reinterpret_cast<const unsigned char*>(report.data()),
                         size_t(report.size()));
    }

    int readReport(QByteArray& report, std::chrono::milliseconds limit) override
    {
        // hidraw hands over unnumbered reports without a number in front;
        // the bench expects one, so room is left for it.
        const qsizetype skip = layout_.numberedReports ? 0 : 1;
        if (report.size() <= skip)
            return 0;
        report[0] = 0;
        const int got =
            hid_read_timeout(device_, reinterpret_cast<unsigned char*>(report.data() + skip),
                             size_t(report.size() - skip), int(limit.count()));
        return got > 0 ? got + int(skip) : got;
    }

    int readinessDescriptor() const override { return doorbell_; }

    void clearReadiness() override
    {
        // A report of any length is taken whole by a read of any size.
        char copy[64];
        while (::read(doorbell_, copy, sizeof copy) > 0) {
        }
    }

private:
    hid_device* device_;
    HidReportLayout layout_;
    int doorbell_;
};

} // namespace

HidOpening HidapiBackend::openFirst(quint16 vendorId, quint16 productId)
{
    hid_device_info* found = hid_enumerate(vendorId, productId);
    if (!found)
        return nullptr;
    HidOpening opening;
    QString refusal;
    for (hid_device_info* info = found; info && !opening.device; info = info->next) {
        hid_device* device = hid_open_path(info->path);
        if (!device) {
            if (refusal.isEmpty())
                refusal = hidapiError(nullptr);
            continue;
        }
        const int doorbell = openDoorbell(info->path);
        if (doorbell < 0) {
            if (refusal.isEmpty())
                refusal = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(info->path),
                                                       QString::fromLocal8Bit(strerror(errno)));
            hid_close(device);
            continue;
        }
        opening = std::make_unique<HidapiDevice>(
            device, reportLayoutOrFallback(readReportDescriptor(info->path)), doorbell);
    }
    hid_free_enumeration(found);
    if (!opening.device)
        opening =
            HidOpening::refused(refusal.isEmpty() ? QStringLiteral("cannot be opened") : refusal);
    return opening;
}

std::optional<QString> hidrawReportDescriptorPath(QStringView devicePath)
{
    static const QRegularExpression node(
        QRegularExpression::anchoredPattern(QStringLiteral("/dev/(hidraw[0-9]+)")));
    const auto match = node.match(devicePath);
    if (!match.hasMatch())
        return std::nullopt;
    return QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(match.captured(1));
}

} // namespace ork
