#pragma once

namespace ork {

// The fixed wait before a serial read: 5,000,000 passes of a counter, not a
// timed wait. The chip's answers are given time to arrive together.
void waitBeforeReading();

} // namespace ork
