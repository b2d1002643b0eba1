/*
 * Provides no speech, only the reason, so the board runs silently.
 */
#include "vboard/speechoutput.h"
#include "vboard/wavfolder.h"

std::unique_ptr<SpeechOutput> makeEspeakSpeech(std::unique_ptr<WavFolder>, QString* error)
{
    *error = QStringLiteral("built without espeak-ng");
    return nullptr;
}
