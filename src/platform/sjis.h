// Shift_JIS (code page 932) <-> QString at the widget and web view boundary.
#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <string>

QString SjisToQ(const std::string& S);
std::string QToSjis(const QString& S);
// Whether every character of S has a Shift_JIS form (QToSjis puts "?" for
// one that has none).
bool SjisCanHold(const QString& S);

// Compares two Shift_JIS texts as the Japanese locale orders them,
// case-sensitively: negative, 0 or positive.
int AnsiCompareStr(const std::string& S1, const std::string& S2);
// The key under which AnsiCompareStr orders S: two keys compare as their
// texts do, without converting the texts again (a sort converts each once).
QCollatorSortKey AnsiSortKey(const std::string& S);
