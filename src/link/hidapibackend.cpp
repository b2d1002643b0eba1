#include "link/hidapibackend.h"

#include "files/checkedfile.h"
#include "link/hiddescriptor.h"

#include <QRegularExpression>

#include <hidapi.h>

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
    return CheckedFile::openForReading(*path, FileOwner::Anyone).read(4096);
}

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device* device, HidReportLayout layout) : device_(device), layout_(layout) {}
    ~HidapiDevice() override { hid_close(device_); }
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

private:
    hid_device* device_;
    HidReportLayout layout_;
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
        if (hid_device* device = hid_open_path(info->path))
            opening = std::make_unique<HidapiDevice>(
                device, reportLayoutOrFallback(readReportDescriptor(info->path)));
        else if (refusal.isEmpty())
            refusal = hidapiError(nullptr);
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
