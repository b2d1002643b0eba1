#pragma once

#include "link/hidbackend.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ork {

// The HID backend of the running system: hidapi over Linux hidraw.
class HidapiBackend final : public HidBackend {
public:
    HidOpening openFirst(quint16 vendorId, quint16 productId) override;
};

// Where sysfs shows the report descriptor of a hidraw node ("/dev/hidraw3"),
// or nothing for a path that is not one.
std::optional<QString> hidrawReportDescriptorPath(QStringView devicePath);

} // namespace ork
