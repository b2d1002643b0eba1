/*
 * Turns one request into its full list of frames, each with the answer to wait for, without
 * sending anything. planFrames() normalises the line breaks and branches on the command: text is
 * cut to the link's budget and encoded, hex pairs are parsed, and the other sending commands give
 * a single ready-made frame. An error at any step returns a plan that holds only the message, so
 * frames already built are dropped with it. Commands that have no frame give an empty plan that
 * still counts as valid.
 */
#include "ctl/frameplan.h"

#include "core/cacheframes.h"
#include "core/crlftext.h"
#include "core/hexframe.h"
#include "core/messages.h"
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"
#include "synthesis/frametexts.h"
#include "synthesis/synthesisframe.h"
#include "synthesis/voicetags.h"

namespace ork::ctl {

namespace {

// isValid() looks at the error text alone, so the text passed here must not be empty.
FramePlan planError(const QString& text)
{
    FramePlan plan;
    plan.error = text;
    return plan;
}

AfterFrame afterSpeaking(bool wait)
{
    return wait ? AfterFrame::Idle : AfterFrame::Receipt;
}

} // namespace

// The problem is put straight after the path, so it has to read as the rest of that phrase.
QString codeTableUnusable(const QString& codeTablePath, const QString& problem)
{
    return QStringLiteral("%1 %2: Big5 and UTF-16 can't be encoded without it (gbk and gb2312 "
                          "can)")
        .arg(codeTablePath, problem);
}

namespace {

// say: the text cut into frames, each spoken before the next is sent.
FramePlan planSpeech(const CtlRequest& request, const QString& crLfText, int maxTextBytes,
                     const QString& codeTablePath)
{
    FramePlan plan;
    if (crLfText.isEmpty())
        return planError(QStringLiteral("nothing to say: the text is empty"));
    const QStringList pieces = splitIntoFrameTexts(crLfText, request.encoding, maxTextBytes);
    // Without the wait, a second piece would go out on the first one's receipt rather than once it
    // was spoken, so a text that needs more than one frame is refused.
    if (!request.wait && pieces.size() > 1)
        return planError(QStringLiteral("--no-wait sends a text of one frame, and this one "
                                        "needs %1: leave out --no-wait, or send it in parts")
                             .arg(pieces.size()));
    for (const QString& piece : pieces) {
        const TableEncoding encoded =
            encodeRequestText(codeTablePath, piece, request.encoding, maxTextBytes);
        // A table problem met at a later piece discards the whole plan, including the pieces
        // already encoded.
        if (!encoded.isValid())
            return planError(codeTableUnusable(codeTablePath, encoded.tableProblem));
        plan.frames.append(
            {synthesisFrame(request.encoding, encoded.text), afterSpeaking(request.wait)});
    }
    return plan;
}

// cache store: one frame, cut to the budget as the window cuts its selection.
FramePlan planCacheStore(const CtlRequest& request, const QString& crLfText, int maxTextBytes,
                         const QString& codeTablePath)
{
    FramePlan plan;
    if (crLfText.isEmpty())
        return planError(QStringLiteral("nothing to store: the text is empty"));
    // The budget gives the longest length that fits, then the cut is adjusted so that it does not
    // split a tag. Text beyond it is left out without an error.
    const qsizetype length =
        cutOutsideTags(crLfText, cutToBudget(crLfText, request.encoding, maxTextBytes).length);
    const TableEncoding encoded = encodeRequestText(
        codeTablePath, QStringView(crLfText).first(length), request.encoding, maxTextBytes);
    if (!encoded.isValid())
        return planError(codeTableUnusable(codeTablePath, encoded.tableProblem));
    plan.frames.append({cacheStoreFrame(request.number, encoded.text), AfterFrame::Receipt});
    return plan;
}

// hex: the typed pairs as the window's hex box reads them.
FramePlan planHexFrame(const CtlRequest& request)
{
    FramePlan plan;
    // The parser's error position counts in this converted text, so the lookups below must use it
    // and not request.text.
    const QString typed = toCrLf(request.text);
    const HexParseResult parsed = parseHexFrame(typed);
    switch (parsed.status) {
    case HexParseResult::Status::Empty:
        return planError(QStringLiteral("no hex pairs to send"));
    case HexParseResult::Status::TooLong:
        return planError(
            QStringLiteral("the hex text is longer than %1 characters").arg(maxHexTextLength));
    case HexParseResult::Status::NotHex: {
        // A position equal to the size means the text stopped where a digit was due, and there is
        // no character to quote. Positions count from 0, so 0 is reported as character 1.
        const QString found = parsed.errorPosition < typed.size()
                                  ? QStringLiteral("\"%1\"").arg(typed.at(parsed.errorPosition))
                                  : QStringLiteral("the end of the text");
        return planError(QStringLiteral("not a hex frame (%1): %2 at character %3 where a hex "
                                        "digit must be")
                             .arg(messages::notHex, found)
                             .arg(parsed.errorPosition + 1));
    }
    case HexParseResult::Status::Bytes:
        break;
    }
    const QByteArray frame = request.withHeader
                                 ? hexFrameWithHeader(parsed.bytes, quint8(request.encoding))
                                 : parsed.bytes;
    // Only a frame that makes the chip speak can be waited on until idle; for other frames the
    // receipt completes the step even when waiting was asked for.
    plan.frames.append(
        {frame, makesTheChipSpeak(frame) ? afterSpeaking(request.wait) : AfterFrame::Receipt});
    return plan;
}

} // namespace

FramePlan planFrames(const CtlRequest& request, const QString& text, int maxTextBytes,
                     const QString& codeTablePath)
{
    // The window's text boxes count every line break as CR LF.
    const QString crLfText = toCrLf(fromCrLf(text));
    FramePlan plan;
    switch (request.command) {
    case Command::Say:
        return planSpeech(request, crLfText, maxTextBytes, codeTablePath);
    case Command::CacheStore:
        return planCacheStore(request, crLfText, maxTextBytes, codeTablePath);
    case Command::Hex:
        return planHexFrame(request);
    case Command::CachePlay:
        // The request counts from 1 and this frame from 0, so number 1 is passed as 0.
        plan.frames.append(
            {cachePlayFrame(request.number - 1, request.encoding), afterSpeaking(request.wait)});
        return plan;
    case Command::Control:
        // A status query is complete only with the chip's state, which the session prints; other
        // controls end with their receipt.
        plan.frames.append({controlFrame(request.control),
                            request.control == CommandCode::StatusQuery ? AfterFrame::State
                                                                        : AfterFrame::Receipt});
        return plan;
    case Command::Tag: {
        // The window's scroll bars run 1 to 11 for the tag numbers 0 to 10.
        const int value =
            request.tag == VoiceTagSource::Speaker ? request.number : request.number + 1;
        plan.frames.append({voiceTagFrame(request.tag, value), afterSpeaking(request.wait)});
        return plan;
    }
    case Command::Wait:
        // Asked until the chip is idle: a 4E waits on for the 4F.
        plan.frames.append({controlFrame(CommandCode::StatusQuery), AfterFrame::Idle});
        return plan;
    // These commands send no frame, so the plan stays empty and carries no error.
    case Command::Ports:
    case Command::Check:
    case Command::Export:
    case Command::Run:
        return plan;
    }
    return plan;
}

} // namespace ork::ctl
