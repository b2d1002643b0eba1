/*
 * Looks command bytes up in two switches, one telling whether the chip knows the code and one
 * giving its name for messages and the log, so a new command needs a case in both.
 */
#include "chip/chipprotocol.h"

namespace ork::sim {

bool isKnownCommand(quint8 code)
{
    switch (code) {
    case command::synthesis:
    case command::stop:
    case command::pause:
    case command::resume:
    case command::statusQuery:
    case command::sleep:
    case command::cacheStore:
    case command::cachePlay:
    case command::wakeUp:
        return true;
    default:
        return false;
    }
}

// Returns string literals: never null, valid for the whole run, and not to be freed.
const char* commandName(quint8 code)
{
    switch (code) {
    case command::synthesis:
        return "synthesis";
    case command::stop:
        return "stop";
    case command::pause:
        return "pause";
    case command::resume:
        return "resume";
    case command::statusQuery:
        return "status query";
    case command::sleep:
        return "sleep";
    case command::cacheStore:
        return "cache store";
    case command::cachePlay:
        return "cache play";
    case command::wakeUp:
        return "wake-up";
    default:
        return "unknown command";
    }
}

} // namespace ork::sim
