#include "link/serialreceive.h"

namespace ork {

void waitBeforeReading()
{
    // Every pass reads and writes the volatile counter, so no compiler on any
    // target may fold the 5,000,000 passes away.
    volatile double counter = 0;
    while (counter <= 9999999)
        counter = counter + 2;
}

} // namespace ork
