#pragma once

#include "ctl/frameplan.h"
#include "ctl/output.h"
#include "ctl/prompts.h"
#include "link/framelink.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

namespace ork::ctl {

// The frames check --play sends: every prompt's, in order, each after the
// chip is idle again.
QList<PlannedFrame> playFrames(const QList<PromptCheck>& checks);

// How long the chip speaks each prompt while check --play sends them: from
// the 41 of its first frame to the 4F after its last, one line (or JSON
// event) per prompt.
class PromptTimer final : public QObject {
    Q_OBJECT
public:
    using Print = std::function<void(const QString& lines)>;
    PromptTimer(FrameLink& link, const QList<PromptCheck>& checks, OutputFormat format, Print print,
                QObject* parent = nullptr);

private:
    void handle(const Answer& answer);

    QList<PromptCheck> checks_;
    OutputFormat format_;
    Print print_;
    qsizetype prompt_ = 0;         // the prompt being spoken
    qsizetype framesAnswered_ = 0; // its frames that got their 41
    QElapsedTimer speaking_;
};

} // namespace ork::ctl
