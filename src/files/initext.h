#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ork {

// The text of an INI file, edited only where a program sets its own keys:
// every other line (other groups, other keys, comments, blank lines, lines
// that are no INI at all, bytes that are no UTF-8) stays byte for byte.
// Values are read and written as QSettings writes them in IniFormat (plain,
// or in double quotes with backslash escapes), so files written by QSettings
// read the same.
class IniText {
public:
    IniText() = default;
    explicit IniText(const QByteArray& bytes);
    QByteArray bytes() const;

    struct Entry {
        QString key;
        // The value as a string; nothing when it is not one (a list, as an
        // unquoted comma makes it, or a QSettings @Variant).
        std::optional<QString> value;
    };
    // Every key line of `group` ("" for the lines before the first group),
    // in the order of the file, a key given twice included.
    std::vector<Entry> entries(QByteArrayView group) const;
    // The last value given to `key` in `group` (as QSettings reads it);
    // nothing when it is not there or is not a string.
    std::optional<QString> value(QByteArrayView group, QByteArrayView key) const;

    // `key` then holds `value`: its first line is rewritten, any other lines
    // of the key go; a key not there yet is added at the end of its group,
    // a group not there yet at the end of the file.
    void setValue(QByteArrayView group, QByteArrayView key, const QString& value);
    // Every line of `key` in `group` goes; the group's other lines stay.
    void removeValue(QByteArrayView group, QByteArrayView key);
    // The group's key lines are then exactly `entries`, in that order, at
    // the start of its first section; its comments stay, and a section left
    // with nothing in it goes.
    void replaceGroup(QByteArrayView group,
                      const std::vector<std::pair<QString, QString>>& entries);

private:
    struct Section {
        qsizetype header; // line index of "[group]"; -1 for the lines before the first
        qsizetype end;    // one past its last line
    };
    std::vector<Section> sections(QByteArrayView group) const;
    void appendSection(QByteArrayView group, const QList<QByteArray>& lines);
    QByteArray line(QByteArrayView key, const QString& value) const;
    void removeLine(qsizetype index);

    QList<QByteArray> lines_; // without their '\n'
    bool endsWithNewline_ = true;
    bool crLf_ = false; // lines the text gets end as its first line does
};

// A value as an INI line holds it ("usb:0403:6001:A1:00", "\"FT232R, rev. B\"").
QByteArray iniValueText(const QString& value);
// What an INI line's value text means as a string; nothing when it is not one.
std::optional<QString> iniStringValue(QByteArrayView text);

} // namespace ork
