/*
 * Keeps an INI text as a list of raw lines and changes only the lines an edit concerns, so
 * comments, blanks and foreign entries keep their bytes. sections() finds where a group's lines
 * lie; reading and editing both start from it, and keyOf() decides what counts as a key line.
 * Values are written by iniValueText() and read by iniStringValue(). Line indexes are found anew
 * in each call and hold only until a line is inserted or removed before them, which is why the
 * edits that remove lines work from the back.
 */
#include "files/initext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ork {

namespace {

// "[group]", perhaps with a comment after it.
bool isHeader(QByteArrayView trimmed)
{
    // Only blanks or a comment may follow the bracket: "[a] ; x" is a header, "[a]=1" is a key
    // line with the key "[a]".
    const qsizetype close = trimmed.indexOf(']');
    if (trimmed.isEmpty() || trimmed.front() != '[' || close < 0)
        return false;
    const QByteArrayView rest = trimmed.sliced(close + 1).trimmed();
    return rest.isEmpty() || rest.front() == ';' || rest.front() == '#';
}

// Only for a line isHeader() accepted, since the length is taken from the ']' without a check. "[
// a ]" gives "a".
QByteArrayView headerName(QByteArrayView trimmed)
{
    return trimmed.sliced(1, trimmed.indexOf(']') - 1).trimmed();
}

bool isComment(QByteArrayView trimmed)
{
    return !trimmed.isEmpty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The key of a key line; nothing for any other line.
std::optional<QByteArrayView> keyOf(QByteArrayView line)
{
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty() || isComment(trimmed) || isHeader(trimmed))
        return std::nullopt;
    // The result is a view into `line`, so it must not outlive that line's bytes. "=1" yields an
    // empty key, not nothing.
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return line.first(equals).trimmed();
}

bool isBlank(QByteArrayView line)
{
    return line.trimmed().isEmpty();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

IniText::IniText(const QByteArray& bytes) : lines_(bytes.split('\n'))
{
    // split() gives one empty piece after a final '\n' (and for no bytes).
    if (lines_.last().isEmpty())
        lines_.removeLast();
    else
        endsWithNewline_ = false;
    // The '\r' stays part of each line, so existing lines keep their own ends; the first line
    // alone decides how added lines end.
    crLf_ = !lines_.isEmpty() && lines_.first().endsWith('\r');
}

// Joining puts back just what split() took out, so an unedited text comes out byte for byte;
// callers can compare it to see whether anything changed.
QByteArray IniText::bytes() const
{
    QByteArray text = lines_.join('\n');
    if (endsWithNewline_ && !lines_.isEmpty())
        text += '\n';
    return text;
}

// A group may appear several times, and each stretch becomes one Section from its header up to,
// not including, `end`. For the lines "[a]", "x=1", "[b]", "[a]", "y=2", group "a" gives {0, 2}
// and {3, 5}.
std::vector<IniText::Section> IniText::sections(QByteArrayView group) const
{
    std::vector<Section> found;
    if (group.isEmpty())
        found.push_back({-1, lines_.size()});
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QByteArrayView trimmed = QByteArrayView(lines_[i]).trimmed();
        if (!isHeader(trimmed))
            continue;
        // An end equal to the line count marks a section still open; the next header of whatever
        // name closes it.
        if (!found.empty() && found.back().end == lines_.size())
            found.back().end = i;
        if (headerName(trimmed) == group)
            found.push_back({i, lines_.size()});
    }
    return found;
}

// Entries come in the order of the text, duplicates included; an entry whose value is a list or a
// typed value is kept, without a value.
std::vector<IniText::Entry> IniText::entries(QByteArrayView group) const
{
    std::vector<Entry> found;
    for (const Section& section : sections(group)) {
        for (qsizetype i = section.header + 1; i < section.end; ++i) {
            const QByteArrayView line(lines_[i]);
            if (const auto key = keyOf(line))
                found.push_back(
                    {QString::fromUtf8(*key), iniStringValue(line.sliced(line.indexOf('=') + 1))});
        }
    }
    return found;
}

// The last entry of that name wins, across all sections of the group. If that one is a list, the
// result is nothing even when an earlier one was a string, so nothing does not prove the key
// absent.
std::optional<QString> IniText::value(QByteArrayView group, QByteArrayView key) const
{
    std::optional<QString> last;
    const QString name = QString::fromUtf8(key);
    for (const Entry& entry : entries(group))
        if (entry.key == name)
            last = entry.value;
    return last;
}

QByteArray IniText::line(QByteArrayView key, const QString& value) const
{
    QByteArray text = key.toByteArray() + '=' + iniValueText(value);
    if (crLf_)
        text += '\r';
    return text;
}

void IniText::removeLine(qsizetype index)
{
    // The line before a last line goes with its '\n'.
    if (index == lines_.size() - 1)
        endsWithNewline_ = true;
    lines_.removeAt(index);
}

void IniText::appendSection(QByteArrayView group, const QList<QByteArray>& lines)
{
    // A blank line sets the new section off, unless the text is empty or ends with one already.
    if (!lines_.isEmpty() && !isBlank(lines_.last()))
        lines_.append(crLf_ ? QByteArray("\r") : QByteArray());
    lines_.append('[' + group.toByteArray() + ']' + (crLf_ ? "\r" : ""));
    lines_.append(lines);
    endsWithNewline_ = true;
}

// Leaves exactly one line for the key. The first one is rewritten where it stands and the later
// ones go, since value() would otherwise still read the last of them.
void IniText::setValue(QByteArrayView group, QByteArrayView key, const QString& value)
{
    const std::vector<Section> found = sections(group);
    std::vector<qsizetype> keyLines;
    for (const Section& section : found)
        for (qsizetype i = section.header + 1; i < section.end; ++i)
            if (keyOf(lines_[i]) == key)
                keyLines.push_back(i);
    if (!keyLines.empty()) {
        lines_[keyLines.front()] = line(key, value);
        for (auto i = keyLines.rbegin(); i + 1 != keyLines.rend(); ++i)
            removeLine(*i);
        return;
    }
    if (found.empty()) {
        appendSection(group, {line(key, value)});
        return;
    }
    // After the group's last key line, or right below its header.
    qsizetype at = found.front().header + 1;
    // Blanks and comments after the last key stay behind the new line: "[a]", "x=1", "", "[b]"
    // puts it at index 2, before the blank.
    for (qsizetype i = at; i < found.front().end; ++i)
        if (keyOf(lines_[i]))
            at = i + 1;
    // The former last line may lack its '\n'; now that the new line is last, the text ends with
    // one.
    if (at == lines_.size())
        endsWithNewline_ = true;
    lines_.insert(at, line(key, value));
}

void IniText::removeValue(QByteArrayView group, QByteArrayView key)
{
    const std::vector<Section> found = sections(group);
    // From the last line back, so the earlier ones keep their places.
    for (auto section = found.rbegin(); section != found.rend(); ++section)
        for (qsizetype i = section->end - 1; i > section->header; --i)
            if (keyOf(lines_[i]) == key)
                removeLine(i);
}

// Swaps all key lines of the group for the given ones, put right below its first header; comments
// stay. Later sections left with nothing but blanks go, header included, and so does the first
// when there are no new entries.
void IniText::replaceGroup(QByteArrayView group,
                           const std::vector<std::pair<QString, QString>>& entries)
{
    QList<QByteArray> newLines;
    for (const auto& [key, value] : entries)
        newLines.append(line(key.toUtf8(), value));
    const std::vector<Section> found = sections(group);
    if (found.empty()) {
        if (!newLines.isEmpty())
            appendSection(group, newLines);
        return;
    }
    // From the last section back, so the earlier ones keep their places.
    for (auto section = found.rbegin(); section != found.rend(); ++section) {
        // Shrinks with each removed line, because section->end was found before the removals.
        qsizetype end = section->end;
        for (qsizetype i = end - 1; i > section->header; --i) {
            if (keyOf(lines_[i])) {
                removeLine(i);
                --end;
            }
        }
        const bool first = section + 1 == found.rend();
        if (first && !newLines.isEmpty()) {
            if (section->header + 1 == lines_.size())
                endsWithNewline_ = true;
            for (qsizetype i = 0; i < newLines.size(); ++i)
                lines_.insert(section->header + 1 + i, newLines[i]);
            continue;
        }
        const bool empty = std::all_of(lines_.begin() + section->header + 1, lines_.begin() + end,
                                       [](const QByteArray& line) { return isBlank(line); });
        // The lines above the first header have no header to remove, so their blanks stay.
        if (empty && section->header >= 0)
            for (qsizetype i = end - 1; i >= section->header; --i)
                removeLine(i);
    }
}

QByteArray iniValueText(const QString& value)
{
    QString text = value;
    // QSettings reads a value starting with '@' as a type; "@@" is one '@'.
    if (text.startsWith(u'@'))
        text.prepend(u'@');
    // Quotes are needed where the reader would take a character for syntax (',' for a list, ';'
    // for a comment) or trim blanks at the ends. An empty value is plain and leaves nothing after
    // the '='.
    const bool plain =
        text == text.trimmed() && std::none_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\\' ||
                   c == u',' || c == u';';
        });
    if (plain)
        return text.toUtf8();
    QString quoted = u"\""_s;
    for (const QChar c : std::as_const(text)) {
        switch (c.unicode()) {
        case '"':
            quoted += u"\\\""_s;
            break;
        case '\\':
            quoted += u"\\\\"_s;
            break;
        case '\n':
            quoted += u"\\n"_s;
            break;
        case '\r':
            quoted += u"\\r"_s;
            break;
        case '\t':
            quoted += u"\\t"_s;
            break;
        default:
            // Always four digits, as the reader takes up to four: U+0001 before an "a" becomes
            // \x0001a, while \x1a would be read as one character.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                quoted += u"\\x%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
            else
                quoted += c;
        }
    }
    return (quoted + u'"').toUtf8();
}

// Returns the string a value stands for, or nothing for a list or a typed value. Quotes may open
// and close anywhere and are dropped, so a"b"c reads as abc.
std::optional<QString> iniStringValue(QByteArrayView text)
{
    const QByteArrayView raw = text.trimmed();
    QString value;
    QByteArray pending; // bytes as they stand, decoded as UTF-8 in runs
    const auto flush = [&] {
        value += QString::fromUtf8(pending);
        pending.clear();
    };
    bool quoted = false;
    // Up to here the value came quoted or escaped: blanks there are its own.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            flush();
            kept = value.size();
            continue;
        }
        // Only outside quotes: a, b is a list, but "a, b" in quotes is one string.
        if (!quoted && c == ',')
            return std::nullopt; // a list
        if (!quoted && c == ';')
            break; // a comment after the value
        // A backslash that ends the value has nothing to escape and stands for itself.
        if (c != '\\' || i + 1 == raw.size()) {
            pending += c;
            if (quoted) {
                flush();
                kept = value.size();
            }
            continue;
        }
        const char e = raw[++i];
        flush();
        switch (e) {
        case 'a':
            value += u'\a';
            break;
        case 'b':
            value += u'\b';
            break;
        case 'f':
            value += u'\f';
            break;
        case 'n':
            value += u'\n';
            break;
        case 'r':
            value += u'\r';
            break;
        case 't':
            value += u'\t';
            break;
        case 'v':
            value += u'\v';
            break;
        case 'x': {
            char16_t code = 0;
            int digits = 0;
            // Ends at the first character that is no hex digit: \x41 gives "A", and \x with no
            // digit gives U+0000.
            while (digits < 4 && i + 1 < raw.size() && hexValue(raw[i + 1]) >= 0) {
                code = char16_t(code * 16 + hexValue(raw[++i]));
                ++digits;
            }
            value += QChar(code);
            break;
        }
        default:
            // Up to three octal digits: \101 is 64 + 0 + 1 = 65, "A"; in \18 the 8 is no octal
            // digit and follows as text.
            if (e >= '0' && e <= '7') {
                char16_t code = char16_t(e - '0');
                for (int digits = 1;
                     digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7';
                     ++digits)
                    code = char16_t(code * 8 + (raw[++i] - '0'));
                value += QChar(code);
            } else {
                value +=
                    QChar(char16_t(quint8(e))); // \\ \" \' \? and the rest stand for themselves
            }
        }
        kept = value.size();
    }
    flush();
    // Blanks before a comment are dropped, those in quotes kept: abc  ; note gives "abc", while
    // "abc  " ; note keeps its two blanks, as `kept` is 5 there.
    while (value.size() > kept && (value.back() == u' ' || value.back() == u'\t'))
        value.chop(1);
    if (!value.startsWith(u'@'))
        return value;
    if (value.startsWith(u"@@"))
        return value.sliced(1);
    // The prefix has 8 characters and the closing bracket one: @String(abc) is 12 long, so 12 - 9
    // = 3 characters remain.
    if (value.startsWith(u"@String(") && value.endsWith(u')'))
        return value.sliced(8, value.size() - 9);
    if (value.endsWith(u')'))
        return std::nullopt; // @Variant(…), @ByteArray(…) and the like
    // A lone '@' without a closing bracket, as in @home, is ordinary text.
    return value;
}

} // namespace ork
