#pragma once

#include <QIcon>

// The bench's icon at every size it is drawn in (the menu entry's icon).
QIcon benchIcon();
