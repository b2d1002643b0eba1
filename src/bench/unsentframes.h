#pragma once

#include "link/outgoingframes.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace ork {

// The work log line (without its line break) for frames a close had to drop: how many bytes in all,
// and of which frames (by their first bytes), runs of like frames counted
// together. Empty when nothing was dropped.
QString unsentFramesText(const QList<UnsentFrame>& frames, QStringView hexPrefix);
// The same without the words about the close, for a port that was lost:
// the bytes and the frames, and, after a cut frame, that the chip may read
// the next frame's first bytes as the rest of it.
QString unsentFramesDetail(const QList<UnsentFrame>& frames, QStringView hexPrefix);

} // namespace ork
