#pragma once

#include <QString>

namespace ork {

// The prepared texts that the "其它" panel loads into Text3, with every line
// break as CR LF.
const QString& demonstrationText1();
const QString& demonstrationText2();
const QString& promptSoundList();

// Sample values that stand for the same thing wherever the texts use them.
// No subscriber can have these numbers (local numbers never begin with 1,
// mobile numbers never with 12); the addresses are on reserved example domains.
namespace demo {
inline const QString T = QStringLiteral("12345678");      // telephone, local part
inline const QString F = QStringLiteral("12345679");      // fax, local part
inline const QString M11 = QStringLiteral("12345678901"); // mobile
inline const QString M3 = QStringLiteral("123-4567-890"); // mobile in groups of 3, 4, 3
inline const QString N = QStringLiteral("王小明");
inline const QString N1 = QStringLiteral("wang2小明");
inline const QString N2 = QStringLiteral("wang2xiao3ming2");
inline const QString A = QStringLiteral("那宁");
inline const QString B = QStringLiteral("那晓东");
inline const QString C = QStringLiteral("单志明");
inline const QString D = QStringLiteral("解文海");
inline const QString E = QStringLiteral("解晓兰");
inline const QString webAddress1 = QStringLiteral("www.example.com");
inline const QString webAddress2 = QStringLiteral("www.example.org");
inline const QString webHost = QStringLiteral("www.example.net");
} // namespace demo

} // namespace ork
