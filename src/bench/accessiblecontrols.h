#pragma once

class QWidget;

namespace ork {

// What a screen reader is told about the controls of the window:
// - the window is a frame, as a top-level window is on every desktop;
// - a hidden control is not in the tree at all (Qt lists it as a child that
//   is not showing, and readers still walk it);
// - a combo box is named by its chosen entry and labelled by its buddy
//   label, and described by the chosen entry's description (Qt on Linux
//   passes its value on to no reader).
// Call once the window has its controls: the interfaces Qt made for them
// before are made again.
void useAccessibleControls(QWidget* window);

} // namespace ork
