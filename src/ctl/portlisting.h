#pragma once

#include "ctl/output.h"
#include "link/portnumberstore.h"

#include <QString>

namespace ork::ctl {

// `ports`: every COM number in use, the device it opens now and what that
// device is, the numbers kept for absent devices, and present devices that
// found no number; one line each (JSON lines with --json).
// An on-board port without a description is described from sysfs under
// `sysfsRoot`.
QString portsListing(const PortTable& table, const OutputFormat& format,
                     const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace ork::ctl
