#pragma once

#include "link/hidbackend.h"

#include <QByteArrayView>

#include <optional>

namespace ork {

// What the bench needs to know from a HID report descriptor.
struct HidReportLayout {
    HidReportLengths lengths;
    // Reports carry a report number of their own (Report ID items).
    bool numberedReports = false;
    bool operator==(const HidReportLayout&) const = default;
};

// Used when a device's descriptor can't be read or understood: the board's
// bridge, 32 data bytes behind report number 0 each way.
inline constexpr HidReportLayout fallbackReportLayout{{33, 33}, false};

// The longest Input and Output report of a report descriptor, as
// Report Size x Report Count summed per report, rounded up to bytes, plus
// the report number byte. A direction without reports has length 0.
// Nothing when the descriptor is empty, truncated or inconsistent.
std::optional<HidReportLayout> parseReportDescriptor(QByteArrayView descriptor);

// The parsed layout, or the fallback when there is no usable descriptor.
HidReportLayout reportLayoutOrFallback(const std::optional<QByteArray>& descriptor);

} // namespace ork
