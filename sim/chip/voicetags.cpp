/*
 * Splits tagged text into pieces that each carry the voice they are spoken in, and works out how
 * long they take to speak. readTaggedText() scans for brackets and lets applyTag() judge each
 * body; a known tag ends the current run of text and changes the caller's voice, which therefore
 * carries over to the next text. speakingTime() then adds up pauses and characters, each character
 * timed by its piece's speed.
 */
#include "chip/voicetags.h"

#include <array>
#include <optional>

namespace ork::sim {

namespace {

// A tag's body is short; a ']' further away closes no tag.
constexpr qsizetype longestTagBody = 12;

// At most five digits, so the value stays under 100000 and cannot overflow. Empty, signed or
// longer input gives nothing, while "05" reads as 5.
std::optional<int> smallNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Applies one tag body ("v5", "d", "=diao4") to the voice; false when the
// chip knows no such tag.
bool applyTag(QStringView body, VoiceState& voice, SimTime& pause)
{
    if (body == u"d") {
        voice = VoiceState{};
        return true;
    }
    // For "=diao4" the letters are "diao" and the tone is 4; the tag is accepted but leaves the
    // voice as it was.
    if (body.size() >= 3 && body.front() == u'=') {
        // Pinyin for the character before it: letters and a tone digit.
        const QStringView letters = body.sliced(1, body.size() - 2);
        const QChar tone = body.back();
        for (const QChar c : letters)
            if (c < u'a' || c > u'z')
                return false;
        return tone >= u'0' && tone <= u'5';
    }
    if (body.size() < 2)
        return false;
    const auto value = smallNumber(body.sliced(1));
    if (!value)
        return false;
    const int v = *value;
    const auto within = [v](int high) { return v >= 0 && v <= high; };
    switch (body.front().unicode()) {
    case u'v':
        // The comma expression stores the value and yields true, so a setting of 0 still counts as
        // success. Out of range, the && stops before the store.
        return within(10) && (voice.volume = v, true);
    case u's':
        return within(10) && (voice.speed = v, true);
    case u't':
        return within(10) && (voice.tone = v, true);
    case u'm':
        return (v == 3 || (v >= 51 && v <= 55)) && (voice.speaker = v, true);
    case u'f':
        return within(1) && (voice.style = v, true);
    case u'n':
        return within(2) && (voice.numbers = v, true);
    case u'x':
        return within(1) && (voice.promptSounds = v, true);
    case u'i':
        return within(1) && (voice.pinyin = v, true);
    case u'r':
        return within(1) && (voice.surnames = v, true);
    case u'y':
        return within(1) && (voice.digitOne = v, true);
    case u'z':
        return within(1) && (voice.prosody = v, true);
    case u'b':
        return within(1) && (voice.punctuation = v, true);
    case u'p':
        return v <= 65535 && (pause = SimTime(v), true);
    default:
        return false;
    }
}

} // namespace

SpokenText readTaggedText(QStringView text, VoiceState& voice)
{
    SpokenText spoken;
    QString run;
    // Closes the text read so far as a piece in the voice still in force, so it must run before a
    // tag's changes reach `voice`.
    const auto endRun = [&] {
        if (!run.isEmpty())
            spoken.pieces.append({run, voice, SimTime(0)});
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close > i && close - i - 1 <= longestTagBody) {
                const QStringView body = text.sliced(i + 1, close - i - 1);
                // The tag is tried on a copy because the run before it still needs the old voice.
                // "你[s8]好[p500]" gives 你 at speed 5, 好 at speed 8 and a pause of 500, starting
                // from the default voice.
                VoiceState changed = voice;
                SimTime pause{0};
                if (applyTag(body, changed, pause)) {
                    endRun();
                    voice = changed;
                    if (pause.count() > 0)
                        spoken.pieces.append({QString(), voice, pause});
                    spoken.tags.append(text.sliced(i, close - i + 1).toString());
                    i = close;
                    continue;
                }
            }
        }
        // A bracket that opens no known tag is kept and the scan moves on by one, so "[[v5]" keeps
        // its first bracket and still applies [v5].
        run.append(text[i]);
        spoken.text.append(text[i]);
    }
    endRun();
    return spoken;
}

int spokenCharacterCount(QStringView text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue; // counted with its high half
        if (c.isHighSurrogate() ||
            (c.isPrint() && !c.isSpace() && c != QChar::ReplacementCharacter))
            ++count;
    }
    return count;
}

SimTime timePerCharacter(int speed)
{
    // 250 ms a character at the default [s5], twice as slow at [s0] and
    // twice as fast at [s10], a constant factor per step.
    static constexpr std::array<int, 11> milliseconds{500, 435, 379, 330, 287, 250,
                                                      218, 189, 165, 144, 125};
    // The clamp keeps the index inside the table for a speed outside 0 to 10.
    return SimTime(milliseconds[std::size_t(qBound(0, speed, 10))]);
}

// Two characters at [s5] and a [p500] take 2 * 250 + 500 = 1000 ms.
SimTime speakingTime(const QList<SpeechPiece>& pieces)
{
    SimTime total{0};
    for (const SpeechPiece& piece : pieces)
        total +=
            piece.pause + spokenCharacterCount(piece.text) * timePerCharacter(piece.voice.speed);
    return total;
}

} // namespace ork::sim
