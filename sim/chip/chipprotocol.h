#pragma once

#include <QtGlobal>

#include <chrono>

namespace ork::sim {

// The model's clock: milliseconds from any fixed start, given by its driver.
using SimTime = std::chrono::milliseconds;

// What the chip understands of a frame. Kept apart from the bench's own
// constants on purpose: the model is the bench's peer, not its copy.
inline constexpr quint8 frameHeader = 0xFD;
// The longest length field the chip takes: a 4096-byte frame.
inline constexpr int maxLengthField = 4093;

namespace command {
inline constexpr quint8 synthesis = 0x01;
inline constexpr quint8 stop = 0x02;
inline constexpr quint8 pause = 0x03;
inline constexpr quint8 resume = 0x04;
inline constexpr quint8 statusQuery = 0x21;
inline constexpr quint8 sleep = 0x22;
inline constexpr quint8 cacheStore = 0x31;
inline constexpr quint8 cachePlay = 0x32;
inline constexpr quint8 wakeUp = 0xFF;
} // namespace command

namespace reply {
inline constexpr quint8 received = 0x41;
inline constexpr quint8 failed = 0x45;
inline constexpr quint8 ready = 0x4A;
inline constexpr quint8 speaking = 0x4E;
inline constexpr quint8 idle = 0x4F;
} // namespace reply

bool isKnownCommand(quint8 code);
// "synthesis", "stop", ...; "command XX" for codes the chip does not know.
const char* commandName(quint8 code);

} // namespace ork::sim
