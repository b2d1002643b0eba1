#pragma once

class QWidget;

namespace ork {

// What a screen reader is told about the controls of a window whose layout
// places controls outside their frames and names combo boxes by labels:
// - the window is a frame, as a top-level window is on every desktop;
// - a hidden control is not in the tree at all (Qt lists it as a child that
//   is not showing, and readers still walk it);
// - a combo box is named by its accessible name, which the window sets from
//   its label (Qt on Linux names it by its current entry).
// Call before the window creates its controls: an interface Qt makes once is
// kept for the control's life.
void useAccessibleControls(QWidget* window);

} // namespace ork
