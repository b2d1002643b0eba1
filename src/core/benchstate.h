#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "protocol/commandframe.h"

namespace ork {

// What the window knows for the run, shared by every request.
struct BenchState {
    bool linkIsUsb = false;
    qint16 maxTextBytes = serialTextBudget;
    QString byteLimitNote;
    qint16 encodingCode = 1;
    QByteArray txFrame;
    qint16 frameLastIndex = 0;
    qint16 encodedEnd = 0;
    qint16 selectedByteCount = 0;
    QString logHexPrefix;
    bool attributeTagsArmed = true;
    qint16 commPortNumber = 1;
    // The code table is opened by encodeRequestText for each request, so a
    // file replaced meanwhile counts; the frame's length is txFrame.size().
};

} // namespace ork
