#pragma once

class QFont;
class QWidget;

namespace ork {

// Form1's layout is drawn for a 9 pt font. Under a desktop's own font the
// whole window grows with the font, every control in proportion, so that
// its captions fit as they do at the design size.

// How much larger than the design size `font` draws the window's captions:
// its Chinese characters, its lines with Chinese in them and its Latin
// letters and digits, whichever grows most; never less than 1.
double layoutScale(const QFont& font);

// Scales the place and size of every control of `window` (a child of the
// window or of one of its frames) by `scale`, and fixes the window at its
// size times `scale`. Called once, on the window at its design size.
void scaleLayout(QWidget* window, double scale);

} // namespace ork
