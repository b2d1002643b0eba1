#pragma once

#include <chrono>

namespace ork {

// How long the serial receive handler lets an answer go on arriving before it
// reads: the version answer's text comes behind its first byte. The window's
// events run meanwhile and what comes is read with it. As long as the count
// of 5,000,000 passes the bench once made took here (2.8 ms), to the
// millisecond a timer keeps.
inline constexpr std::chrono::milliseconds serialReadWait{3};

} // namespace ork
