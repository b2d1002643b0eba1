/*
 * Defines both trace categories, which by default pass warnings and worse.
 */
#include "link/linktrace.h"

namespace ork {

Q_LOGGING_CATEGORY(linkTrace, "ork.link", QtWarningMsg)
Q_LOGGING_CATEGORY(usbTrace, "ork.usb", QtWarningMsg)

} // namespace ork
