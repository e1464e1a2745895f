// Replacing a file whole: the new bytes go to a temporary file beside it,
// which is renamed over the old one only once it is complete, so a failed or
// interrupted save leaves the previous file as it was.
#pragma once

#include <QFileDevice>
#include <QString>
#include <functional>
#include <string>

// The message of a file that cannot be opened (Shift_JIS).
std::string CannotOpenMessage(const QString& FileName);
// The message of a file that cannot be saved, with the cause the system
// gave (Shift_JIS): every save of the tool's files reports this way.
std::string CannotCreateMessage(const QString& FileName, const QString& Reason);

// Replaces the file with Bytes; raises EInOutError (CannotCreateMessage)
// when it could not. Permissions, when given, are set on the new file
// before it is written. The new file's bytes and its name reach the disk
// before this returns, so a power cut keeps the file replaced.
void ReplaceFile(
    const QString& FileName, const std::string& Bytes, QFileDevice::Permissions Permissions = {});

// Keeps the file as it stands beside it under the first free name of
// FileName + Suffix, then FileName + Suffix + ".1", ".2" and so on, and
// returns that name; empty when there is no such file. The file itself stays
// in place, and the name appears only with the whole file behind it: a second
// link to the file, or where it cannot have one, a complete copy. Only a file
// this process may not read (another user's, which the kernel will not link
// either) is moved aside itself, as no copy of it can be made. Raises
// EInOutError (CannotCreateMessage) when it could not (a full disk): the file
// is then in place as it was.
QString KeepAside(const QString& FileName, const QString& Suffix);

// A test seam for every save of a file: called on the saving thread before
// each sync (TSyncStage::File: the new file's, before it is renamed into
// place; TSyncStage::Directory: its directory's), and before KeepAside links
// or copies the file (TSyncStage::Aside), with the file's name as given. It
// may take its time (a slow disk). A reason it returns at the file's sync
// fails the save with it (a full disk); at KeepAside's stage it fails both
// the link and the copy with it; at the directory's it is ignored. Null: no
// hook.
enum class TSyncStage { File, Directory, Aside };
using TSyncHook = std::function<QString(const QString& FileName, TSyncStage Stage)>;
void SetSyncHook(TSyncHook Hook);
