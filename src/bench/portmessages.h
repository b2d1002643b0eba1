#pragma once

#include "link/portnumberstore.h"
#include "link/portrefusal.h"

#include <QString>

namespace ork {

// The message box for a serial port that did not open. Not permitted has its
// own words; missing and busy the serial-port message, with who holds the
// device, or for which absent device the number is kept (`port`, resolved in
// `table`) and which numbers the devices present hold.
QString serialPortRefusedMessage(const PortOpenFailure& failure, int portNumber,
                                 const ResolvedPort& port, const PortTable& table);

// The work log's line when a frame is not sent because the port is closed.
QString serialFrameNotSentLine(const PortOpenFailure& failure, int portNumber);

// The USB bridge could not be opened (hidapi's `reason`); the remedy depends
// on whether the bench's udev rule is installed.
QString usbBridgeRefusedMessage(const QString& reason, bool ruleInstalled);
QString usbBridgeRefusedLine(const QString& reason, bool ruleInstalled);

} // namespace ork
