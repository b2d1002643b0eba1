#include "chip/espeakparameters.h"

#include <cmath>

namespace ork::sim {

EspeakParameters espeakParametersFor(const VoiceState& voice)
{
    EspeakParameters p;
    // The Mandarin voice with a variant per speaker: [m3] and [m51] to [m55].
    switch (voice.speaker) {
    case 51:
        p.voice = QStringLiteral("cmn+m3");
        break;
    case 52:
        p.voice = QStringLiteral("cmn+m5");
        break;
    case 53:
        p.voice = QStringLiteral("cmn+f2");
        break;
    case 54:
        p.voice = QStringLiteral("cmn+m7");
        break;
    case 55:
        p.voice = QStringLiteral("cmn+f4");
        break;
    default:
        p.voice = QStringLiteral("cmn+f3");
        break;
    }
    // At 260 words a minute espeak-ng's Mandarin takes about the 250 ms a
    // character the chip model takes at [s5]; both double per five steps.
    const double rate = 260.0 * std::pow(2.0, (voice.speed - 5) / 5.0);
    p.rate = qBound(80, int(std::lround(rate)), 450);
    p.volume = qBound(0, voice.volume, 10) * 20;
    p.pitch = qBound(0, voice.tone, 10) * 10;
    return p;
}

} // namespace ork::sim
