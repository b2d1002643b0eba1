#include "link/readwait.h"

namespace ork {

void waitBeforeReading()
{
    // Every pass writes a volatile, which no compiler on any target may leave
    // out, so all 5,000,000 passes run. The write is off the counter's path: a
    // pass costs no more than its count.
    volatile bool passed = false;
    for (double counter = 0; counter <= 9999999; counter += 2)
        passed = true;
    (void)passed;
}

} // namespace ork
