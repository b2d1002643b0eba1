#pragma once

#include "synthesis/textencoder.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace ork {

inline const QString codeTableFileName = QStringLiteral("GBKToBig5AndUnicode.dat");
// 126 lead bytes × 191 trail bytes, 4 bytes each.
inline constexpr qint64 codeTableRecordCount = 24066;
inline constexpr qint64 codeTableFileSize = 4 * codeTableRecordCount;

namespace messages {
inline const QString codeTableMissing =
    QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编码选择）！ "
                   "找不到GBKToBig5AndUnicode.dat文件！ "
                   "无法解析文件编码！ 请选择GBK编码，再合成！");
} // namespace messages

// The folders the bench looks in for the code table, in order: its own (the
// build tree keeps it there), then the data folder of an install,
// <prefix>/share/ork7350-bench beside <prefix>/bin, so a package can keep
// data out of /usr/bin and a staged or relocated install still finds it.
QStringList codeTableFolders(const QString& programFolder);
// The code table in the first of those folders that holds one as a file;
// empty when none does.
QString findCodeTable(const QString& programFolder);

// The code table file, open for reading while the object lives. A file
// shorter than the table reads as 0 beyond its end, as does a failed read.
class CodeTableFile final : public CodeTable {
public:
    explicit CodeTableFile(const QString& path);
    // False when the file is missing, is no regular file or can't be opened.
    bool isOpen() const { return file_.isOpen(); }
    std::array<quint8, 2> bytesAt(qint64 offset) override;

private:
    QFile file_;
    QByteArray contents_;
};

// The text bytes of a selection as the requests send them. The code table
// file at `codeTablePath` is opened only for Big5 and UTF-16 and closed again
// before this returns; nothing when it is needed and can't be opened.
std::optional<QByteArray> encodeWithCodeTable(const QString& codeTablePath, QStringView crLfText,
                                              TextEncoding encoding, int maxTextBytes);

} // namespace ork
