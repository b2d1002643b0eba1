#pragma once

#include "link/portnumbering.h"

#include <QString>

namespace ork {

// The tooltip of a Combo1 entry: the device COMn opens with its description
// and manufacturer, or that nothing is there.
QString portToolTip(int portNumber, const ResolvedPort& port);

} // namespace ork
