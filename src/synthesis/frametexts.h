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

// Where a cut of `text` after `cut` code units goes so that no voice tag is
// cut in two: before the '[' of a tag that spans it, else `cut` itself. A
// tag that starts the text stays cut (it is wider than any frame's budget).
qsizetype cutOutsideTags(QStringView text, qsizetype cut);

} // namespace ork
