#include "bench/benchicon.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ork {

QIcon benchIcon()
{
    const QDir icons(QStringLiteral(":/icons"));
    QStringList files = icons.entryList({QStringLiteral("*.png")});
    // Smallest first: the X window property takes sizes in turn until it is
    // full, so only the largest is left out.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).completeBaseName().toInt() < QFileInfo(b).completeBaseName().toInt();
    });
    QIcon icon;
    for (const QString& file : files)
        icon.addFile(icons.filePath(file));
    return icon;
}

} // namespace ork
