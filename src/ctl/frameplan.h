#pragma once

#include "ctl/commandline.h"
#include "synthesis/codetablefile.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ork::ctl {

// What to wait for after a frame has gone out.
enum class AfterFrame {
    Receipt, // its 41
    Idle,    // its 41, then the chip idle again (4F)
    State,   // its 41, then the chip's state (4E or 4F)
};

struct PlannedFrame {
    QByteArray frame;
    AfterFrame after = AfterFrame::Receipt;
    bool operator==(const PlannedFrame&) const = default;
};

struct FramePlan {
    QList<PlannedFrame> frames;
    QString error; // set when nothing may be sent
    bool isValid() const { return error.isEmpty(); }
};

// Why the code table stops Big5 and UTF-16, in one line; `problem` as CodeTableFile words it.
QString codeTableUnusable(const QString& codeTablePath, const QString& problem);

// Every frame of a request, built before anything is sent. `text` is the
// text read for Say and CacheStore (any line breaks); `maxTextBytes` the
// link's budget per frame; `codeTablePath` the code table for Big5 and UTF-16.
FramePlan planFrames(const CtlRequest& request, const QString& text, int maxTextBytes,
                     const QString& codeTablePath);

} // namespace ork::ctl
