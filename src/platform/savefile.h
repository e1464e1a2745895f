// Replacing a file whole: the new bytes go to a temporary file beside it,
// which is renamed over the old one only once it is complete, so a failed or
// interrupted save leaves the previous file as it was.
#pragma once

#include <QFileDevice>
#include <QString>
#include <string>

// The message of a file that cannot be opened (Shift_JIS).
std::string CannotOpenMessage(const QString& FileName);
// The message of a file that cannot be saved, with the cause the system
// gave (Shift_JIS): every save of the tool's files reports this way.
std::string CannotCreateMessage(const QString& FileName, const QString& Reason);

// Replaces the file with Bytes; raises EInOutError (CannotCreateMessage)
// when it could not. Permissions, when given, are set on the new file
// before it is written.
void ReplaceFile(
    const QString& FileName, const std::string& Bytes, QFileDevice::Permissions Permissions = {});
