#pragma once

#include "synthesis/textencoder.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace ork {

// A text too long for one frame, in frames that each fit `maxTextBytes`:
// every piece but the last ends at the last sentence end that fits (。！？；
// or a line break, CR LF kept whole), or, with none, at the budget itself;
// a cut that would fall inside a voice tag ("[v3]") moves to before its '['.
// The pieces joined give the text back; an empty text gives no piece.
QStringList splitIntoFrameTexts(QStringView crLfText, TextEncoding encoding, int maxTextBytes);

} // namespace ork
