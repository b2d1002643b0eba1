#pragma once

#include <QString>
#include <QStringView>

namespace ork::sim {

// What of a text the Mandarin voice of espeak-ng is given: Han characters,
// ASCII letters and digits, spaces and common punctuation (full-width forms
// as their ASCII twins). Any other run of characters becomes one pause (", "):
// libespeak-ng reads freed memory on some scripts that voice does not speak.
QString speakableText(QStringView text);

} // namespace ork::sim
