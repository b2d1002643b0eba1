#pragma once

#include "chip/chipmodel.h"

#include <QString>

#include <memory>

class WavFolder;

// Where the board's speech goes. Calls come from the board's thread and
// return at once; the sound is made elsewhere.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Replaces whatever is being said.
    virtual void start(const ork::sim::Utterance& utterance) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

// espeak-ng's Mandarin voice, to the sound card or, with `wavFolder` given,
// into one WAV file per utterance, each ending where the speech was cut.
// Null when espeak-ng is not built in or can't start; `error` then says why.
std::unique_ptr<SpeechOutput> makeEspeakSpeech(std::unique_ptr<WavFolder> wavFolder,
                                               QString* error);

// Writes one line to standard output at once; safe from any thread.
void printLine(const QString& line);
