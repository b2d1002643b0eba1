/*
 * Flattens checked prompts into one list of frames to play, and times each prompt from the chip's
 * answers. The timer sends nothing: it listens to the link and matches answers to prompts by
 * counting alone, so the frames must go out in the order of the same checks.
 */
#include "ctl/promptplay.h"

#include "core/timestamp.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace ork::ctl {

QList<PlannedFrame> playFrames(const QList<PromptCheck>& checks)
{
    QList<PlannedFrame> frames;
    for (const PromptCheck& check : checks)
        for (const QByteArray& frame : check.frames)
            frames.append({frame, AfterFrame::Idle});
    return frames;
}

PromptTimer::PromptTimer(FrameLink& link, const QList<PromptCheck>& checks, OutputFormat format,
                         Print print, QObject* parent)
    : QObject(parent), checks_(checks), format_(format), print_(std::move(print))
{
    connect(&link, &FrameLink::answersArrived, this, [this](const QList<Answer>& answers) {
        for (const Answer& answer : answers)
            handle(answer);
    });
}

// The clock runs from a prompt's first Received to the Idle after its last frame, pauses between
// frames included. With three frames, the Idles that come at counts 1 and 2 are passed over and
// the one at 3 prints the line.
void PromptTimer::handle(const Answer& answer)
{
    // Answers that come after the last prompt are ignored, which also keeps the index below in
    // range.
    if (prompt_ >= checks_.size())
        return;
    const PromptCheck& check = checks_[prompt_];
    if (answer.meaning == AnswerMeaning::Received) {
        if (framesAnswered_++ == 0)
            speaking_.start();
        return;
    }
    // The session sends the next frame on this 4F: the prompt ends with its last.
    if (answer.meaning != AnswerMeaning::Idle || framesAnswered_ < check.frames.size())
        return;
    const double seconds = double(speaking_.elapsed()) / 1000.0;
    const Prompt& prompt = check.prompt;
    if (format_.isJson()) {
        QJsonObject object{{QStringLiteral("line"), prompt.line},
                           {QStringLiteral("name"), prompt.name},
                           {QStringLiteral("seconds"), seconds},
                           {QStringLiteral("time"), timeStamp(QDateTime::currentDateTime())},
                           {QStringLiteral("event"), QStringLiteral("spoken")}};
        print_(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
               QLatin1Char('\n'));
    } else {
        const QString label =
            prompt.name.isEmpty()
                ? QStringLiteral("line %1").arg(prompt.line)
                : QStringLiteral("%1 (line %2)").arg(prompt.name).arg(prompt.line);
        print_(QStringLiteral("%1: spoken in %2 s\n").arg(label, QString::number(seconds, 'f', 3)));
    }
    // Both must change together: a count left over would keep the next prompt's first Received
    // from restarting the clock.
    ++prompt_;
    framesAnswered_ = 0;
}

} // namespace ork::ctl
