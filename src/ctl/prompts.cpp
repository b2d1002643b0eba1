/*
 * Turns a prompt list into either a check report or exported synthesis frames. runPrompts drives
 * it: it gets the text, readPrompts splits it into prompts, and checkPrompts adds findings, frames
 * and cut positions to them. From there an export goes through cNames and exportFrames, and a
 * check through checkReport, so both work from the same PromptCheck list. Nothing is shared
 * between calls but the constant keyword set. Failures travel as one error string, which callers
 * test instead of the returned list.
 */
#include "ctl/prompts.h"

#include "core/timestamp.h"
#include "ctl/frameplan.h"
#include "ctl/localetext.h"
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"
#include "synthesis/frametexts.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace ork::ctl {

namespace {

// Characters (code points) before `offset` code units of `text`.
qsizetype characterOffset(QStringView text, qsizetype offset)
{
    qsizetype characters = 0;
    // The low half of a surrogate pair adds nothing, since its high half was already counted. With
    // "a", one emoji and "b", offset 3 gives 1 + 1 + 0 = 2. A low surrogate without its high half
    // counts as a character, and an offset past the end stops at the text's size.
    for (qsizetype i = 0; i < offset && i < text.size(); ++i)
        characters += text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate() ? 0 : 1;
    return characters;
}

const char* encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb2312:
        return "GB2312";
    case TextEncoding::Gbk:
        return "GBK";
    case TextEncoding::Big5:
        return "Big5";
    case TextEncoding::Utf16LittleEndian:
        return "UTF-16LE";
    case TextEncoding::Utf16BigEndian:
        return "UTF-16BE";
    }
    return "GBK";
}

// These words are the "fault" values of the JSON events, so a reader of the output depends on
// their spelling.
const char* faultName(TagFault fault)
{
    switch (fault) {
    case TagFault::UnknownLetter:
        return "unknown-tag";
    case TagFault::ValueOutOfRange:
        return "out-of-range";
    case TagFault::BadValue:
        return "bad-value";
    case TagFault::NeverClosed:
        return "never-closed";
    case TagFault::None:
        break;
    }
    return "none";
}

// Expects the tag as it stands in the prompt, '[' included: sliced(1, 1) takes the letter after
// the bracket, so the cases that use it need at least two code units. If "[v99]" is marked with
// the allowed values "0-10", the result is "v takes 0-10".
QString faultText(const TextMark& mark, QStringView tag)
{
    switch (mark.tagFault) {
    case TagFault::UnknownLetter:
        return QStringLiteral("the chip knows no such tag");
    case TagFault::ValueOutOfRange:
        return QStringLiteral("%1 takes %2").arg(tag.sliced(1, 1), mark.allowedValues);
    case TagFault::BadValue:
        return mark.allowedValues.isEmpty()
                   ? QStringLiteral("not a value this tag takes")
                   : QStringLiteral("%1 takes %2").arg(tag.sliced(1, 1), mark.allowedValues);
    case TagFault::NeverClosed:
        return QStringLiteral("'[' is never closed");
    case TagFault::None:
        break;
    }
    return {};
}

// Takes the object by value, so the caller's stays without the two added keys. Compact JSON
// escapes line breaks inside strings, which keeps an event on one line even when its text holds
// one.
QString jsonLine(QJsonObject object, const QDateTime& at, const char* event)
{
    object.insert(QStringLiteral("time"), timeStamp(at));
    object.insert(QStringLiteral("event"), QLatin1String(event));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
           QLatin1Char('\n');
}

// Case counts, as it does in C: "int" is found, "Int" is not. bool, true and false are listed
// because <stdbool.h> defines them as macros and newer C has them as keywords.
bool isCKeyword(const QString& name)
{
    static const QSet<QString> keywords = {
        u"auto"_qs,     u"break"_qs,    u"case"_qs,     u"char"_qs,   u"const"_qs,   u"continue"_qs,
        u"default"_qs,  u"do"_qs,       u"double"_qs,   u"else"_qs,   u"enum"_qs,    u"extern"_qs,
        u"float"_qs,    u"for"_qs,      u"goto"_qs,     u"if"_qs,     u"inline"_qs,  u"int"_qs,
        u"long"_qs,     u"register"_qs, u"restrict"_qs, u"return"_qs, u"short"_qs,   u"signed"_qs,
        u"sizeof"_qs,   u"static"_qs,   u"struct"_qs,   u"switch"_qs, u"typedef"_qs, u"union"_qs,
        u"unsigned"_qs, u"void"_qs,     u"volatile"_qs, u"while"_qs,  u"bool"_qs,    u"true"_qs,
        u"false"_qs};
    return keywords.contains(name);
}

// "欢迎 1" as "u6B22u8FCE_1": letters, digits and '_' kept, every other
// character by its code point, so different names stay different.
QString cIdentifier(const Prompt& prompt)
{
    if (prompt.name.isEmpty())
        return QStringLiteral("prompt_%1").arg(prompt.line);
    QString identifier;
    // Goes by code points, so a character outside the 16-bit range gives one hex number and not
    // two surrogates. Space, '-' and '.' all become '_': "a b" and "a-b" meet as a_b, which cNames
    // then refuses.
    for (const char32_t c : prompt.name.toUcs4()) {
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
            c == U'_')
            identifier += QChar(char16_t(c));
        else if (c == U' ' || c == U'-' || c == U'.')
            identifier += u'_';
        else
            identifier += QStringLiteral("u%1").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    }
    // A C identifier can't start with a digit: "1st" becomes "prompt_1st". front() is valid
    // because an empty name returned above and a kept or replaced character adds at least one.
    if (identifier.front().isDigit())
        identifier.prepend(u"prompt_"_qs);
    if (isCKeyword(identifier))
        identifier += u"_prompt"_qs;
    return identifier;
}

QString promptLabel(const Prompt& prompt)
{
    return prompt.name.isEmpty() ? QStringLiteral("line %1").arg(prompt.line)
                                 : QStringLiteral("%1 (line %2)").arg(prompt.name).arg(prompt.line);
}

// A C comment can't hold "*/".
QString commentText(QString text)
{
    return text.replace(u"*/"_qs, u"* /"_qs);
}

} // namespace

// Lines are counted before any is skipped, so Prompt::line matches what an editor shows even after
// empty lines and comments.
QList<Prompt> readPrompts(QStringView fileText)
{
    QList<Prompt> prompts;
    int lineNumber = 0;
    for (QStringView line : fileText.split(u'\n')) {
        ++lineNumber;
        // The '\r' of a CRLF file goes before the text is taken; otherwise it would be sent as
        // part of the prompt.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only a '#' in the first column makes a comment; with a space before it, the line is a
        // prompt.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        Prompt prompt{lineNumber, {}, line.toString()};
        // Only the first tab splits: "a<TAB>b<TAB>c" is named "a" with the text "b<TAB>c". A tab
        // in the first column names nothing and stays in the text. A name of blanks alone trims to
        // empty, so that prompt counts as unnamed.
        if (const qsizetype tab = line.indexOf(u'\t'); tab > 0) {
            prompt.name = line.first(tab).trimmed().toString();
            prompt.text = line.sliced(tab + 1).toString();
        }
        // A name with nothing after its tab gives no prompt and no error.
        if (!prompt.text.isEmpty())
            prompts.append(prompt);
    }
    return prompts;
}

// Stops at the first prompt that can't be planned and returns nothing, not the checks made so far.
// `error` is written only on failure and never cleared, so the caller must pass it in empty to
// tell success by it.
QList<PromptCheck> checkPrompts(const QList<Prompt>& prompts, TextEncoding encoding,
                                int maxTextBytes, const QString& codeTablePath, QString& error)
{
    // Stays null for an encoding that needs no code table; the marker is handed it either way.
    std::shared_ptr<CodeTableFile> table;
    if (usesCodeTable(encoding)) {
        table = std::make_shared<CodeTableFile>(codeTablePath);
        if (!table->isUsable()) {
            error = codeTableUnusable(codeTablePath, table->problem());
            return {};
        }
    }
    TextMarker marker(encoding, table);
    // One request serves all prompts: only its text changes from one to the next, and fields not
    // set here keep their defaults.
    CtlRequest say;
    say.command = Command::Say;
    say.encoding = encoding;
    QList<PromptCheck> checks;
    for (const Prompt& prompt : prompts) {
        PromptCheck check{prompt, {}, {}, {}};
        // OtherForm marks are dropped here, so they neither appear in the report nor make a prompt
        // unclean.
        for (TextMark& mark : marker.marks(prompt.text)) {
            if (mark.kind != MarkKind::OtherForm)
                check.findings.append(std::move(mark));
        }
        // The frames as say sends the same text.
        say.text = prompt.text;
        const FramePlan plan = planFrames(say, prompt.text, maxTextBytes, codeTablePath);
        if (!plan.isValid()) {
            error = plan.error;
            return {};
        }
        for (const PlannedFrame& frame : plan.frames)
            check.frames.append(frame.frame);
        // Runs in code units and becomes characters only when stored. Pieces "ab", "cd" and "e"
        // give the cuts 2 and 4; the last piece is left out, since its end is no cut. The
        // positions match the frames above only while planFrames divides a text as
        // splitIntoFrameTexts does.
        qsizetype cut = 0;
        const QStringList pieces = splitIntoFrameTexts(prompt.text, encoding, maxTextBytes);
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            cut += pieces[i].size();
            check.cuts.append(characterOffset(prompt.text, cut));
        }
        checks.append(check);
    }
    return checks;
}

QString checkReport(const PromptCheck& check, const OutputFormat& format, const QDateTime& at)
{
    const Prompt& prompt = check.prompt;
    QString lines;
    for (const TextMark& mark : check.findings) {
        // A mark's start and length are code units, which is what slicing needs; the reported
        // offset is in characters and counts from 0.
        const QStringView what = QStringView(prompt.text).sliced(mark.start, mark.length);
        const qsizetype offset = characterOffset(prompt.text, mark.start);
        if (format.isJson()) {
            QJsonObject object{{QStringLiteral("line"), prompt.line},
                               {QStringLiteral("name"), prompt.name},
                               {QStringLiteral("offset"), offset}};
            // Two kinds are enough here because checkPrompts kept no OtherForm marks: what isn't a
            // malformed tag is a character the encoding can't carry.
            if (mark.kind == MarkKind::MalformedTag) {
                object.insert(QStringLiteral("tag"), what.toString());
                object.insert(QStringLiteral("fault"), QLatin1String(faultName(mark.tagFault)));
                object.insert(QStringLiteral("allowed"), mark.allowedValues);
                lines += jsonLine(object, at, "malformed-tag");
            } else {
                object.insert(QStringLiteral("character"), what.toString());
                object.insert(QStringLiteral("bytes"), hexByteText(mark.bytes));
                lines += jsonLine(object, at, "not-carried");
            }
            continue;
        }
        if (mark.kind == MarkKind::MalformedTag)
            lines += QStringLiteral("%1: character %2 \"%3\": %4; the chip reads it as text\n")
                         .arg(promptLabel(prompt))
                         .arg(offset)
                         .arg(what, faultText(mark, what));
        else
            lines += QStringLiteral("%1: character %2 \"%3\": not in this encoding, sent as %4\n")
                         .arg(promptLabel(prompt))
                         .arg(offset)
                         .arg(what, hexByteText(mark.bytes));
    }
    qsizetype bytes = 0;
    QJsonArray sizes;
    for (const QByteArray& frame : check.frames) {
        bytes += frame.size();
        sizes.append(int(frame.size()));
    }
    if (format.isJson()) {
        QJsonArray cuts;
        for (const qsizetype cut : check.cuts)
            cuts.append(cut);
        // Comes after the prompt's findings, and also when there are none, so a reader can take it
        // as the end of that prompt.
        lines += jsonLine({{QStringLiteral("line"), prompt.line},
                           {QStringLiteral("name"), prompt.name},
                           {QStringLiteral("frames"), int(check.frames.size())},
                           {QStringLiteral("sizes"), sizes},
                           {QStringLiteral("cuts"), cuts},
                           {QStringLiteral("clean"), check.isClean()}},
                          at, "prompt");
        return lines;
    }
    QString frames =
        check.frames.size() == 1
            ? QStringLiteral("1 frame of %1 bytes").arg(bytes)
            : QStringLiteral("%1 frames, %2 bytes").arg(check.frames.size()).arg(bytes);
    if (!check.cuts.isEmpty()) {
        QStringList cuts;
        for (const qsizetype cut : check.cuts)
            cuts.append(QString::number(cut));
        frames += QStringLiteral(", cut before character %1").arg(cuts.join(u", "_qs));
    }
    // The three values go in with one arg() call, which replaces them in a single pass: a "%2"
    // inside a prompt's name stays as it is.
    lines += QStringLiteral("%1: %2, %3\n")
                 .arg(promptLabel(prompt),
                      check.isClean() ? QStringLiteral("clean")
                                      : QStringLiteral("%1 to look at").arg(check.findings.size()),
                      frames);
    return lines;
}

// The result has one name per prompt in the same order, which exportFrames relies on when it pairs
// them by index.
QStringList cNames(const QList<Prompt>& prompts, QString& error)
{
    QStringList names;
    QHash<QString, int> lineOf; // every identifier the header declares
    for (const Prompt& prompt : prompts) {
        const QString name = cIdentifier(prompt);
        // The header declares a length constant beside the array, so both names are reserved.
        // Prompts named "a" and "a_length" clash, although their own names differ.
        for (const QString& declared : {name, name + u"_length"_qs}) {
            if (const auto taken = lineOf.constFind(declared); taken != lineOf.constEnd()) {
                error =
                    QStringLiteral("the prompts on lines %1 and %2 both give the C name \"%3\": "
                                   "rename one")
                        .arg(*taken)
                        .arg(prompt.line)
                        .arg(declared);
                return {};
            }
            lineOf.insert(declared, prompt.line);
        }
        names.append(name);
    }
    return names;
}

// `names` must be as long as `checks` and in its order, since names[i] belongs to checks[i]. The
// binary form uses no names.
QByteArray exportFrames(const QList<PromptCheck>& checks, const QStringList& names,
                        ExportFormat format, TextEncoding encoding, int maxTextBytes)
{
    QByteArray out;
    switch (format) {
    // No separator is written between frames; a reader finds the next one by the length inside the
    // frame.
    case ExportFormat::Binary:
        for (const PromptCheck& check : checks)
            for (const QByteArray& frame : check.frames)
                out += frame;
        return out;
    // A prompt of several frames repeats its name on each line, and the name is the C identifier,
    // not the one written in the prompt file.
    case ExportFormat::Hex:
        for (qsizetype i = 0; i < checks.size(); ++i)
            for (const QByteArray& frame : checks[i].frames)
                out += (names[i] + u'\t' + hexByteText(frame) + u'\n').toUtf8();
        return out;
    case ExportFormat::CHeader:
        break;
    }
    QString header =
        QStringLiteral(
            "/* ORK7350 prompt frames, written by ork7350ctl export: %1, at most %2 text\n"
            " * bytes a frame. Each array holds its prompt's synthesis frames in order;\n"
            " * a frame is FD, its length (2 bytes, high first), then that many bytes.\n"
            " * Send a frame once the chip is idle after the one before (4F). */\n"
            "#ifndef ORK7350_PROMPTS_H\n#define ORK7350_PROMPTS_H\n\n"
            "#include <stddef.h>\n#include <stdint.h>\n")
            .arg(QLatin1String(encodingName(encoding)))
            .arg(maxTextBytes);
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const PromptCheck& check = checks[i];
        // All frames of a prompt share one array, so its length constant counts their bytes
        // together.
        QByteArray all;
        for (const QByteArray& frame : check.frames)
            all += frame;
        header += QStringLiteral("\n/* %1, %2 frame%3: %4 */\nstatic const uint8_t %5[] = {")
                      .arg(promptLabel(check.prompt))
                      .arg(check.frames.size())
                      .arg(check.frames.size() == 1 ? QString() : QStringLiteral("s"))
                      .arg(commentText(check.prompt.text), names[i]);
        // A new row starts at bytes 0, 12, 24 and so on. The cast to quint8 matters where char is
        // signed: 0xFD would otherwise be printed as a negative number. The comma after the last
        // byte is valid in a C initializer.
        for (qsizetype b = 0; b < all.size(); ++b) {
            header += b % 12 == 0 ? QStringLiteral("\n    ") : QStringLiteral(" ");
            header += QStringLiteral("0x%1,").arg(
                QString::number(quint8(all[b]), 16).toUpper().rightJustified(2, u'0'));
        }
        header += QStringLiteral("\n};\nstatic const size_t %1_length = %2;\n")
                      .arg(names[i])
                      .arg(all.size());
    }
    header += u"\n#endif\n"_qs;
    return header.toUtf8();
}

// The status starts as BadInput, so the early returns need to set only the error.
PromptRun runPrompts(const CtlRequest& request, int maxTextBytes, const QString& codeTablePath,
                     const OutputFormat& format)
{
    PromptRun run;
    QString fileText = request.text;
    if (!request.textFile.isEmpty()) {
        QFile file;
        const bool standardInput = request.textFile == QLatin1String("-");
        const QString name = standardInput ? QStringLiteral("standard input") : request.textFile;
        const bool opened =
            standardInput ? file.open(stdin, QIODevice::ReadOnly)
                          : (file.setFileName(request.textFile), file.open(QIODevice::ReadOnly));
        if (!opened) {
            run.error = QStringLiteral("can't read %1: %2").arg(name, file.errorString());
            return run;
        }
        const QByteArray bytes = file.readAll();
        TextDecoder decoder(request.inputEncoding);
        // A file takes the place of any text in the request; the two are not joined.
        fileText.clear();
        if (!decoder.isValid() || !decoder.decode(bytes, true, fileText)) {
            run.error = QStringLiteral("%1 is not %2 text: a bad byte at offset %3 "
                                       "(--input-encoding names another)")
                            .arg(name, QString::fromLatin1(request.inputEncoding))
                            .arg(decoder.errorOffset());
            return run;
        }
    }
    const QList<Prompt> prompts = readPrompts(fileText);
    // A file of only comments and empty lines ends here as bad input, so the steps below have at
    // least one prompt.
    if (prompts.isEmpty()) {
        run.error = QStringLiteral("no prompt in the text: one a line, or NAME<TAB>TEXT");
        return run;
    }
    run.checks = checkPrompts(prompts, request.encoding, maxTextBytes, codeTablePath, run.error);
    if (!run.error.isEmpty())
        return run;
    // Findings don't hold an export back: a prompt that is not clean is exported too, and the
    // status is still Ok.
    if (request.command == Command::Export) {
        // Names are made for all three formats, so a clash stops a binary or hex export as well.
        const QStringList names = cNames(prompts, run.error);
        if (!run.error.isEmpty())
            return run;
        run.raw =
            exportFrames(run.checks, names, request.exportFormat, request.encoding, maxTextBytes);
        run.status = int(ExitCode::Ok);
        return run;
    }
    int unclean = 0;
    // Taken once, so all events of a run carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (const PromptCheck& check : run.checks) {
        run.lines += checkReport(check, format, now);
        unclean += check.isClean() ? 0 : 1;
    }
    // The total is for the text form only; JSON readers count the prompt events. Five prompts with
    // two unclean give "5 prompts, 3 clean, 2 to look at".
    if (!format.isJson())
        run.lines += QStringLiteral("%1 prompt%2, %3 clean, %4 to look at\n")
                         .arg(run.checks.size())
                         .arg(run.checks.size() == 1 ? QString() : QStringLiteral("s"))
                         .arg(run.checks.size() - unclean)
                         .arg(unclean);
    run.status = unclean == 0 ? int(ExitCode::Ok) : notClean;
    return run;
}

} // namespace ork::ctl
