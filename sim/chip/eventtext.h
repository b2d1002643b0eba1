#pragma once

#include "chip/chipmodel.h"

#include <QString>

namespace ork::sim {

// One readable line (no line end) for the board's log, e.g.
// "    1.250  synthesis GBK "合成", no tags, speaks 0.500 s -> 41".
QString eventLine(const BoardEvent& event);

// The text on one line: CR, LF, tabs and other controls written as escapes.
QString oneLineText(QStringView text);

} // namespace ork::sim
