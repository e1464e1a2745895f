// Replacing a file whole: the new bytes go to a temporary file beside it,
// which is renamed over the old one only once it is complete, so a failed or
// interrupted save leaves the previous file as it was.
#pragma once

#include <QFileDevice>
#include <QString>
#include <string>

// The messages of a file that cannot be opened or created (Shift_JIS).
std::string CannotOpenMessage(const QString& FileName);
std::string CannotCreateMessage(const QString& FileName);

// False, with the reason in Error, when the file could not be replaced.
// Permissions, when given, are set on the new file before it is written.
bool ReplaceFile(const QString& FileName, const std::string& Bytes, QString& Error,
    QFileDevice::Permissions Permissions = {});
