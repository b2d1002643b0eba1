#pragma once

#include "chip/chipprotocol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ork::sim {

// The chip's voice settings, changed by the tags in the texts it reads and
// kept from one frame to the next until [d] puts them back.
struct VoiceState {
    int volume = 5;       // [v0]..[v10]
    int speed = 5;        // [s0]..[s10]
    int tone = 5;         // [t0]..[t10]
    int speaker = 3;      // [m3], [m51]..[m55]
    int style = 1;        // [f0], [f1]
    int numbers = 0;      // [n0] automatic, [n1] as digits, [n2] as a value
    int promptSounds = 1; // [x0], [x1]: read "sound401" as a prompt sound
    int pinyin = 0;       // [i0], [i1]
    int surnames = 0;     // [r0], [r1]
    int digitOne = 0;     // [y0], [y1]
    int prosody = 0;      // [z0], [z1]
    int punctuation = 0;  // [b0], [b1]

    bool operator==(const VoiceState&) const = default;
};

// A stretch of an utterance spoken in one voice, or a pause ([p*]).
struct SpeechPiece {
    QString text;
    VoiceState voice;
    SimTime pause{0};

    bool operator==(const SpeechPiece&) const = default;
};

// A text with its tags taken out.
struct SpokenText {
    QString text;     // what is read aloud, tags removed
    QStringList tags; // the tags in order, as written ("[v5]")
    QList<SpeechPiece> pieces;
};

// Takes the tags out of `text` and applies them to `voice` in order. A
// bracket that is no tag the chip knows ("[v*]", "[v11]") stays text.
SpokenText readTaggedText(QStringView text, VoiceState& voice);

// Characters that take speaking time: not blanks, controls or undecodable bytes.
int spokenCharacterCount(QStringView text);
SimTime timePerCharacter(int speed);
SimTime speakingTime(const QList<SpeechPiece>& pieces);

} // namespace ork::sim
