#pragma once

#include "ctl/commandline.h"
#include "ctl/output.h"
#include "synthesis/encodingmarks.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

namespace ork::ctl {

// One prompt of a prompt file: a line of text, or "name<TAB>text".
struct Prompt {
    int line = 0; // 1 for the file's first line
    QString name; // empty for a line without a name
    QString text;
    bool operator==(const Prompt&) const = default;
};

// The prompts of a file's text: every line that holds one; empty lines and
// lines starting with '#' hold none.
QList<Prompt> readPrompts(QStringView fileText);

// What the bench would send for a prompt, and what in it the chip will not
// get as written.
struct PromptCheck {
    Prompt prompt;
    // Characters the encoding can't carry and malformed tags, in order.
    QList<TextMark> findings;
    // The frames `say` sends for the prompt, in order.
    QList<QByteArray> frames;
    // Where frames 2, 3, … start, in characters of the prompt.
    QList<qsizetype> cuts;
    bool isClean() const { return findings.isEmpty(); }
};

// Checks prompts in one encoding for a link's budget. `codeTablePath` for
// Big5 and UTF-16; `error` is set (and nothing returned) when it can't serve.
QList<PromptCheck> checkPrompts(const QList<Prompt>& prompts, TextEncoding encoding,
                                int maxTextBytes, const QString& codeTablePath, QString& error);

// check's report of one prompt: a line per finding and one for its frames,
// or in JSON one event per finding and one per prompt.
QString checkReport(const PromptCheck& check, const OutputFormat& format, const QDateTime& at);

// The C name of each prompt: its name made an identifier ("prompt_3" for an
// unnamed prompt on line 3); `error` names two prompts whose names meet.
QStringList cNames(const QList<Prompt>& prompts, QString& error);

// export's output: a C header, the frames back to back, or a line of hex
// per frame ("name<TAB>FD 00 …").
QByteArray exportFrames(const QList<PromptCheck>& checks, const QStringList& names,
                        ExportFormat format, TextEncoding encoding, int maxTextBytes);

// check's status when a prompt is not clean (bad input is ExitCode::BadInput).
inline constexpr int notClean = 1;

// A check or export run, short of playing: the prompts read from the request's
// text or file, checked, and reported or exported.
struct PromptRun {
    int status = int(ExitCode::BadInput);
    QString error; // one line, when the status is BadInput
    QList<PromptCheck> checks;
    QString lines;  // check: the report
    QByteArray raw; // export: the bytes to write
};
PromptRun runPrompts(const CtlRequest& request, int maxTextBytes, const QString& codeTablePath,
                     const OutputFormat& format);

} // namespace ork::ctl
