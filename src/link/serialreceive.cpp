#include "link/serialreceive.h"

namespace ork {

void waitBeforeReading()
{
    double counter = 0;
    while (counter <= 9999999) {
        counter += 2;
        // Keeps the compiler from folding the loop away.
        asm volatile("" : "+x"(counter));
    }
}

} // namespace ork
