#pragma once

#include <QIcon>

namespace ork {

// The bench's icon at every size it is drawn in (the menu entry's icon).
QIcon benchIcon();

} // namespace ork
