#pragma once

#include <QByteArray>

namespace ork {

// The controls of the "TTS属性" panel, each sending its own in-text tag.
enum class VoiceTagSource {
    Speaker, // Combo4, value = chosen entry 0 to 5
    Volume,  // HScroll1, value = bar value 1 to 11
    Speed,   // HScroll2
    Tone,    // HScroll3
    Reset,   // Command34, value unused
};

// The speakers in the order of Combo4's entries: [m3], then [m51] to [m55].
inline constexpr const char* speakerNames[] = {"Lenavi", "Orrick", "Tobas",
                                               "Mirela", "Quaddo", "Pelinu"};

// The tag text, e.g. "[v5]" for volume at bar value 6; empty for a value
// the control can't have.
QByteArray voiceTagText(VoiceTagSource source, int value);

// The synthesis frame that carries the tag alone. Its encoding byte is
// always 1 (GBK): tags are ASCII whatever encoding the text box uses.
// Empty when the value is out of range.
QByteArray voiceTagFrame(VoiceTagSource source, int value);

} // namespace ork
