#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ork {

inline const QString codeTableFileName = QStringLiteral("GBKToBig5AndUnicode.dat");
// 126 lead bytes × 191 trail bytes, 4 bytes each.
inline constexpr qint64 codeTableRecordCount = 24066;
inline constexpr qint64 codeTableFileSize = 4 * codeTableRecordCount;

// The folders the bench looks in for the code table, in order: its own (the
// build tree keeps it there), then the data folder of an install,
// <prefix>/share/ork7350-bench beside <prefix>/bin, so a package can keep
// data out of /usr/bin and a staged or relocated install still finds it.
QStringList codeTableFolders(const QString& programFolder);
// The code table in the first of those folders that holds anything under its
// name (whatever it is: what is there is told, not passed over); empty when
// none does.
QString findCodeTable(const QString& programFolder);
// One line for --version: the code table a program in `programFolder` uses,
// or where it looked; an install that lost it can't send Big5 or Unicode.
QString codeTableReport(const QString& programFolder);

// Whether a code table file can serve the Big5 and UTF-16 encodings.
enum class CodeTableStatus {
    Usable,
    // No such file, or it can't be opened or read.
    Missing,
    // Something is there that can't be the table: no regular file (a FIFO,
    // a device, a folder), a size other than codeTableFileSize, or records
    // that are not the GBK characters' (all zero, another file of that size).
    // Reading it would put zeros, half codes or wrong characters into the
    // chip's text.
    Damaged,
};

// The code table file, read whole when the object is made; the file is not
// held open. Only a usable file gives bytes: any other reads as 0 throughout.
class CodeTableFile final : public CodeTable {
public:
    explicit CodeTableFile(const QString& path);
    CodeTableStatus status() const { return status_; }
    bool isUsable() const { return status_ == CodeTableStatus::Usable; }
    // What is wrong, as words that follow the file's name ("is a FIFO, not a
    // regular file", "is damaged: not 96264 bytes"); empty when usable.
    QString problem() const { return problem_; }
    std::array<quint8, 2> bytesAt(qint64 offset) override;

private:
    CodeTableStatus status_ = CodeTableStatus::Missing;
    QString problem_;
    QByteArray contents_;
};

// The text bytes of a request, or why the code table file could not serve it.
struct TableEncoding {
    QByteArray text;
    CodeTableStatus table = CodeTableStatus::Usable;
    // What is wrong with the table, as CodeTableFile::problem() words it.
    QString tableProblem;
    bool isValid() const { return table == CodeTableStatus::Usable; }
};

// The text bytes of a selection as the requests send them. The code table
// file at `codeTablePath` is read only for Big5 and UTF-16; GB2312 and GBK
// never look at it and are always valid.
TableEncoding encodeRequestText(const QString& codeTablePath, QStringView crLfText,
                                TextEncoding encoding, int maxTextBytes);

} // namespace ork
