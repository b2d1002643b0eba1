#pragma once

#include <QString>
#include <QStringView>

namespace ork {

// The text boxes hold one character per line break; the bench counts, reads
// and appends every line break as the two characters CR LF.
QString toCrLf(QStringView boxText);
QString fromCrLf(QStringView crLfText);

// Position in the CR LF form of the character at `boxPosition` of the box text.
qsizetype crLfPosition(QStringView boxText, qsizetype boxPosition);
// Position in the box text of the character at `crLfPosition` of the CR LF form.
qsizetype boxPosition(QStringView crLfText, qsizetype crLfPosition);

} // namespace ork
