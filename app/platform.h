// The few operating-system services the tool needs beyond Qt. On Windows they use the
// console and process API; elsewhere they do what fits a terminal program.
#pragma once

#include <QByteArray>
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

// Whether a serial line whose read reported an error is gone. On POSIX a terminal line
// reads as end of file both when it was hung up (the device went away) and when a read
// was woken for bytes an earlier read in a nested wait already took; only the first is
// a loss, and only then does the system report a hang-up on the handle. Elsewhere every
// read error counts as a loss.
bool SerialLineGone(qintptr handle);

// The device file a serial port name stands for, as QSerialPort opens it: on POSIX
// systems a name without a leading "/" ("ttyUSB0", "pts/3", the name the tool prints for
// an open port) lies under /dev/ (one with a ".." part leads nowhere: empty), and a path
// ("/dev/ttyUSB0", "./tty") is itself. Windows port names ("COM3") are no paths: empty.
QString SerialPortDevice(const QString &name);

// Opens an input file for reading when it is a regular file (through a link as well): a
// FIFO, a device or a folder is refused at once, without waiting for a writer or reading
// a byte. Returns the handle (a C runtime file descriptor, blocking reads), or -1 with the
// reason; *opened tells whether the name could be opened at all.
int OpenRegularFile(const QString &path, QString *reason, bool *opened);

// True only when the system says nothing at all is at the name (no file, folder or link,
// dangling or not). A name it cannot look at (a folder on the way the user may not search)
// is not free: "cannot read" is never taken for "missing".
bool NothingAt(const QString &path);

// What the system tells of an open file cheaply, to see whether it changed while it was
// read: its size, its modification and status-change times (nanoseconds since the Unix
// epoch) and which file it is. Writing to a file moves its times; a second name or a
// rename does not. `known` is false when the system told nothing.
struct FileStamp {
    bool known = false;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 fileId = 0;
    bool operator==(const FileStamp &o) const
    {
        return known == o.known && size == o.size && modifiedNs == o.modifiedNs && changedNs == o.changedNs
            && device == o.device && fileId == o.fileId;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};
FileStamp StampOf(int handle);

// Whether two existing names lead to one file, links followed: the same device and file
// number (a hard link or a folder reached another way included). *known is false when
// either cannot be looked at (missing), and the answer is then false.
bool SameFileIdentity(const QString &a, const QString &b, bool *known);

// ---- files the tool writes ---------------------------------------------------------
// None of these follows a symbolic link at the name it is given.

// Creates `path` as a new file for writing; any name already there (a link included)
// makes it fail. The file is owner-only from the start when ownerOnly; otherwise it gets
// the rights of the regular file at `rightsOf` (not through a link), or those a new file
// gets (0666 less the umask). On POSIX the file stays locked (flock) while the handle is
// open, so RemoveLeftover can tell a file a running writer holds from one a stopped run
// left. Returns the handle (a C runtime file descriptor), or -1 with the reason.
int CreateNewFile(const QString &path, bool ownerOnly, const QString &rightsOf, QString *reason);

// Removes what a stopped run left at `path`: a file no running writer holds, or a link
// (removed, never followed). True when nothing is there afterwards; false, with the
// reason, when a running writer holds the file (*held, when given, is then true) or it
// cannot be removed.
bool RemoveLeftover(const QString &path, QString *reason, bool *held = nullptr);

// Puts the file `from` in the place of `to` in one step. Whatever `to` names, a symbolic
// link included, is replaced, never followed. On Windows `from` must be closed.
bool ReplaceFile(const QString &from, const QString &to, QString *reason);

// Appends the bytes to the file at `path`, every byte checked, for the logs that grow as
// they go: a missing file is created owner-only and exclusively; one already there is
// taken only when it is the user's own regular file with no other name (its rights then
// narrowed to its owner), never through a link. A file this call created and could not
// fill is removed. False with the reason ("it belongs to another user", ...).
bool AppendToFile(const QString &path, const QByteArray &bytes, QString *reason);

// Opens a file the tool appended to (AppendToFile) for reading back, under the same
// rule: only the user's own regular file with no other name, never through a link, so a
// file another user planted at the name cannot feed what is read into the chip. Returns
// the handle (a C runtime file descriptor, blocking reads), or -1 with the reason;
// *opened tells whether the name could be opened at all.
int OpenOwnFile(const QString &path, QString *reason, bool *opened);

// Makes `path` a folder readable by its owner only: created so, or, when one of the
// user's own is there, narrowed. A link, a non-folder or another user's folder there is
// refused with the reason.
bool MakeOwnerOnlyFolder(const QString &path, QString *reason);

// Takes the lock file at `path` (created owner-only when missing) for as long as the
// returned handle is held: -1 when another process, or another handle of this one, holds
// it. The system lets go of it when its holder ends, however it ends.
int TakeLock(const QString &path);
// Removes the lock file and lets go of it.
void ReleaseLock(const QString &path, int handle);

// Where console-mode lines go (standard output unless redirected, e.g. by tests).
FILE *ConsoleStream();
void SetConsoleStream(FILE *stream);
// Writes the text as UTF-8 and a line end to the console stream, flushed.
void ConsoleLine(const QString &text);

}  // namespace Platform
