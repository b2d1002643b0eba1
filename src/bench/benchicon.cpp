#include "bench/benchicon.h"

#include <QDir>

QIcon benchIcon()
{
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& file : icons.entryList({QStringLiteral("*.png")}))
        icon.addFile(icons.filePath(file));
    return icon;
}
