#pragma once

#include <QString>

namespace ork {

inline constexpr int firstPortNumber = 1;
inline constexpr int lastPortNumber = 20;

// The device behind COMn: $ORK7350_COM<n> when set, otherwise /dev/ttyS<n-1>.
QString serialDeviceForPort(int portNumber);

} // namespace ork
