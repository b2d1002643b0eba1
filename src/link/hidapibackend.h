#pragma once

#include "link/hidbackend.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ork {

// The HID backend of the running system: hidapi over Linux hidraw.
class HidapiBackend final : public HidBackend {
public:
    std::unique_ptr<HidDevice> openFirst(quint16 vendorId, quint16 productId) override;

    // Why the last openFirst found nothing (hidapi's own words), or empty.
    QString lastError() const { return lastError_; }

private:
    QString lastError_;
};

// Where sysfs shows the report descriptor of a hidraw node ("/dev/hidraw3"),
// or nothing for a path that is not one.
std::optional<QString> hidrawReportDescriptorPath(QStringView devicePath);

} // namespace ork
