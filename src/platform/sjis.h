// Shift_JIS (code page 932) <-> QString at the widget and web view boundary.
#pragma once

#include <QString>
#include <string>

QString SjisToQ(const std::string& S);
std::string QToSjis(const QString& S);
