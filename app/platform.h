// The few operating-system services the tool needs beyond Qt. On Windows they use the
// console and process API; elsewhere they do what fits a terminal program.
#pragma once

#include <QString>
#include <cstdio>

namespace Platform {

// Console mode: reach the console of the process that started the tool. On Windows the
// tool is a GUI-subsystem program: attach to the parent's console and, when that works,
// reopen standard output and error on it. Elsewhere standard output already is the
// console; nothing to do. Returns whether output now reaches a console.
bool AttachParentConsole();

// Sets the console window's title on Windows. Elsewhere nothing: an escape sequence
// would pollute output that scripts read.
void SetConsoleWindowTitle(const QString &title);

// Tries to raise the process priority (high priority class on Windows, a lower nice
// value elsewhere); a refusal is normal for ordinary users and is ignored.
bool RaiseProcessPriority();

// True when a console run has no display to talk to, so Qt must use its offscreen
// platform: no QT_QPA_PLATFORM given and neither an X11 nor a Wayland display.
bool NeedsOffscreenPlatform();

// Narrows a regular file to read and write by its owner only, without following a
// symbolic link (the rights of a link's target are never changed). False, with nothing
// changed, when the path is a link, not a regular file or cannot be opened; a refused
// change of rights on a regular file is not reported.
bool KeepFileToOwner(const QString &path);

// Makes the written data of an open file reach the storage device (fsync on POSIX,
// FlushFileBuffers on Windows), so an error the file system only meets there (a full
// disk, a failing device) is reported before the file replaces an older one. False, with
// the system's reason in *reason, when the data could not be stored.
bool SyncFileToDisk(int handle, QString *reason);

// Where console-mode lines go (standard output unless redirected, e.g. by tests).
FILE *ConsoleStream();
void SetConsoleStream(FILE *stream);
// Writes the text as UTF-8 and a line end to the console stream, flushed.
void ConsoleLine(const QString &text);

}  // namespace Platform
