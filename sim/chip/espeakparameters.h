#pragma once

#include "chip/voicetags.h"

#include <QString>

namespace ork::sim {

// The chip's voice settings in espeak-ng's terms, for a board that really speaks.
struct EspeakParameters {
    QString voice;  // espeak-ng voice name with its variant, "cmn+f3"
    int rate = 0;   // words a minute, 80 to 450
    int volume = 0; // 0 to 200, 100 normal
    int pitch = 0;  // 0 to 100, 50 normal

    bool operator==(const EspeakParameters&) const = default;
};

EspeakParameters espeakParametersFor(const VoiceState& voice);

} // namespace ork::sim
