#include "vboard/speechoutput.h"

std::unique_ptr<SpeechOutput> makeEspeakSpeech(const QString&, QString* error)
{
    *error = QStringLiteral("built without espeak-ng");
    return nullptr;
}
