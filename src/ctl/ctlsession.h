#pragma once

#include "ctl/ctlcommand.h"
#include "ctl/ctllink.h"
#include "ctl/ctloutput.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace ork::ctl {

// Sends planned frames one after the other on an open link, each once the
// chip has answered what the previous one waits for, and prints every frame
// and answer. Driven by the link's answers and one timer; never sleeps.
class CtlSession : public QObject {
    Q_OBJECT
public:
    using Print = std::function<void(const QString& lines)>;

    CtlSession(CtlLink& link, QList<PlannedFrame> frames, std::chrono::milliseconds timeout,
               OutputFormat format, Print print, QObject* parent = nullptr);

    void start();

signals:
    // Once, with the exit code and, when it is not Ok, one line saying why.
    void finished(ork::ctl::ExitCode code, const QString& reason);

private:
    enum class Awaiting { Nothing, Receipt, Idle, State };

    void sendNext();
    void send(const QByteArray& frame);
    void handleAnswers(const QList<Answer>& answers);
    void handle(AnswerMeaning meaning);
    void timeUp();
    void finish(ExitCode code, const QString& reason = {});
    void frameDone();

    CtlLink& link_;
    QList<PlannedFrame> frames_;
    qsizetype next_ = 0;
    std::chrono::milliseconds timeout_;
    OutputFormat format_;
    Print print_;
    QTimer timer_;
    Awaiting awaiting_ = Awaiting::Nothing;
    bool queryOutstanding_ = false;
    bool finished_ = false;
};

} // namespace ork::ctl
