/*
 * Turns a control's value into tag text in voiceTagText() and wraps that in a synthesis frame in
 * voiceTagFrame(), where an empty text stands for a rejected value and gives an empty result.
 */
#include "synthesis/voicetags.h"

#include "protocol/commandframe.h"

namespace ork {

namespace {

constexpr int speakerEntries = 6;
constexpr int barMinimum = 1;
constexpr int barMaximum = 11;
// Must stay a char: added to a QByteArray it becomes the raw byte 1 in front of the tag.
constexpr char tagEncodingGbk = 1;

// With 'v', 1 gives "[v0]" and 11 gives "[v10]", the ends of the range checkTagBody() accepts.
QByteArray barTag(char letter, int value)
{
    if (value < barMinimum || value > barMaximum)
        return {};
    // The chip counts from 0, the bars from 1.
    return '[' + QByteArray(1, letter) + QByteArray::number(value - 1) + ']';
}

} // namespace

QByteArray voiceTagText(VoiceTagSource source, int value)
{
    switch (source) {
    case VoiceTagSource::Speaker:
        if (value < 0 || value >= speakerEntries)
            return {};
        // The first speaker is [m3]; the others are [m51] to [m55], never [m50].
        return value == 0 ? QByteArray("[m3]") : "[m5" + QByteArray::number(value) + ']';
    case VoiceTagSource::Volume:
        return barTag('v', value);
    case VoiceTagSource::Speed:
        return barTag('s', value);
    case VoiceTagSource::Tone:
        return barTag('t', value);
    case VoiceTagSource::Reset:
        return QByteArray("[d]");
    }
    return {};
}

QByteArray voiceTagFrame(VoiceTagSource source, int value)
{
    const QByteArray tag = voiceTagText(source, value);
    if (tag.isEmpty())
        return {};
    return commandFrame(CommandCode::Synthesis, tagEncodingGbk + tag);
}

} // namespace ork
