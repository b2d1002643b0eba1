#pragma once

#include "chip/chipprotocol.h"
#include "chip/framereader.h"
#include "chip/voicetags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ork::sim {

// What the chip made of its input, one per frame or fault, for the board's log.
struct BoardEvent {
    enum class Kind {
        PowerUp,
        Frame,         // a frame the chip took
        BadFrame,      // refused with 0x45; `problem` says why
        IgnoredAsleep, // anything but wake-up while asleep, unanswered
        SpeechEnded,   // the utterance was spoken to its end
    };
    SimTime at{0};
    Kind kind = Kind::Frame;
    quint8 command = 0;
    int frameSize = 0;
    QString problem;
    int encoding = -1; // synthesis, cache play
    QString text;      // the text read aloud, tags removed
    QStringList tags;  // the tags found in it, in order
    bool textClean = true;
    SimTime speaking{0}; // how long the chip will speak
    int section = -1;    // cache store: start section
    QByteArray stored;   // cache store: the bytes kept
    int repeats = 0;     // cache play
    QByteArray answer;   // what the chip sent back for it
};

// What the chip says, for a sound output to follow.
struct Utterance {
    QList<SpeechPiece> pieces; // the repeats of a cache play already laid out
    SimTime duration{0};
};

class ChipObserver {
public:
    virtual ~ChipObserver() = default;
    virtual void reported(const BoardEvent&) {}
    virtual void speechStarted(const Utterance&) {}
    virtual void speechPaused() {}
    virtual void speechResumed() {}
    // Cut short by stop, sleep or the next synthesis; a natural end is not reported here.
    virtual void speechStopped() {}
};

// The ORK7350 as seen from its serial line: bytes in, answer bytes out, on a
// clock its driver gives. Nothing here waits or reads a clock of its own.
class ChipModel {
public:
    static constexpr int cacheSections = 16;
    static constexpr int sectionBytes = 256;
    // A frame whose rest does not come within this is dropped and answered 0x45.
    static constexpr SimTime frameGapLimit{1000};

    // The chip's own pace: about four characters a second at the default speed [s5].
    static constexpr double naturalCharactersPerSecond = 4.0;

    explicit ChipModel(ChipObserver* observer = nullptr) : observer_(observer) {}

    // Speaks `charactersPerSecond` instead of the natural pace at [s5]; every
    // speaking time (tags' speeds and pauses included) scales with it, so a
    // test of many long frames need not wait minutes. Values <= 0 are ignored.
    void setCharactersPerSecond(double charactersPerSecond);

    // Resets everything (voice, cache, speech, sleep) and says 0x4A.
    QByteArray powerUp(SimTime now);
    // Bytes from the line, arrived at `now`; returns the answers, including any
    // that fell due up to `now`.
    QByteArray receive(QByteArrayView bytes, SimTime now);
    // Lets time pass: the end of speech (0x4F), a frame that stopped halfway (0x45).
    QByteArray advanceTo(SimTime now);
    // When advanceTo() next has something to do.
    std::optional<SimTime> nextDeadline() const;

    bool isSpeaking() const { return speech_.has_value(); }
    bool isPaused() const { return speech_ && speech_->paused; }
    bool isAsleep() const { return asleep_; }
    const VoiceState& voice() const { return voice_; }
    // The cached bytes from section 0 on, as a play would read them.
    QByteArray cachedText() const;

private:
    struct Speech {
        SimTime remaining{0};
        SimTime runningSince{0};
        bool paused = false;
        SimTime endsAt() const { return runningSince + remaining; }
    };

    void handleReaderEvent(const ReaderEvent& event, SimTime now, QByteArray& out);
    void handleFrame(const QByteArray& frame, SimTime now, QByteArray& out);
    // The commands a frame carries, by what they do: fill the cache, speak
    // it, and the control commands, which take no parameters.
    void storeInCache(BoardEvent& event, QByteArrayView parameters, QByteArray& out);
    void playCache(BoardEvent& event, QByteArrayView parameters, SimTime now, QByteArray& out);
    void control(BoardEvent& event, QByteArrayView parameters, SimTime now, QByteArray& out);
    void refuse(BoardEvent& event, const QString& problem, QByteArray& out);
    void speak(BoardEvent& event, QByteArrayView text, quint8 encodingCode, int repeats,
               SimTime now, QByteArray& out);
    // Ends speech cut short and tells the observer; true if there was any.
    bool cutSpeech();
    void report(BoardEvent& event, QByteArray& out);

    SimTime paced(SimTime naturalTime) const;

    ChipObserver* observer_;
    double paceFactor_ = 1.0;
    FrameReader reader_;
    SimTime now_{0};
    SimTime lastByteAt_{0};
    bool asleep_ = false;
    VoiceState voice_;
    std::optional<Speech> speech_;
    std::array<QByteArray, cacheSections> cache_;
};

} // namespace ork::sim
