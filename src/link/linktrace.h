#pragma once

#include <QLoggingCategory>

namespace ork {

// Traces of the links for support, off unless QT_LOGGING_RULES turns them on
// ("ork.link.debug=true", "ork.usb.debug=true"): every byte written and read,
// each open, close and failure, in the window and in ork7350ctl alike.
Q_DECLARE_LOGGING_CATEGORY(linkTrace) // ork.link: the serial line
Q_DECLARE_LOGGING_CATEGORY(usbTrace)  // ork.usb: the USB bridge's reports

} // namespace ork
