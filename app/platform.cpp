#include "app/platform.h"

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include "app/logtext.h"

#include <cstdio>
#include <cstring>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {
FILE *consoleStream = nullptr;
}

bool AttachParentConsole()
{
#if defined(Q_OS_WIN)
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    return true;
#else
    return true;
#endif
}

void SetConsoleWindowTitle(const QString &title)
{
#if defined(Q_OS_WIN)
    SetConsoleTitleW(reinterpret_cast<const wchar_t *>(title.utf16()));
#else
    Q_UNUSED(title);
#endif
}

bool RaiseProcessPriority()
{
#if defined(Q_OS_WIN)
    return SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0;
#elif defined(Q_OS_UNIX)
    return setpriority(PRIO_PROCESS, 0, -5) == 0;
#else
    return false;
#endif
}

bool NeedsOffscreenPlatform()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

FILE *ConsoleStream()
{
    return consoleStream ? consoleStream : stdout;
}

bool KeepFileToOwner(const QString &path)
{
#if defined(Q_OS_UNIX)
    // O_NOFOLLOW refuses a link; the rights are then changed on what was opened, so a
    // file swapped in after a check cannot receive them.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && (st.st_mode & 077) != 0)
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    return regular;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
#endif
}

bool SerialLineGone(qintptr handle)
{
#if defined(Q_OS_UNIX)
    pollfd p{};
    p.fd = int(handle);
    p.events = POLLIN;
    if (::poll(&p, 1, 0) < 0)
        return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return true;
#endif
}

QString SerialPortDevice(const QString &name)
{
#if defined(Q_OS_UNIX)
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./"))
        || name.startsWith(QLatin1String("../")))
        return name;
    if (name.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return QString();
    return QStringLiteral("/dev/") + name;
#else
    Q_UNUSED(name);
    return QString();
#endif
}

bool SyncFileToDisk(int handle, QString *reason)
{
#if defined(Q_OS_WIN)
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (h != INVALID_HANDLE_VALUE && FlushFileBuffers(h))
        return true;
    *reason = qt_error_string(int(GetLastError()));
    return false;
#elif defined(Q_OS_UNIX)
    int rc;
    do {
        rc = ::fsync(handle);
    } while (rc != 0 && errno == EINTR);
    // A file system that cannot sync (EINVAL, EROFS on special files) has nothing waiting.
    if (rc == 0 || errno == EINVAL)
        return true;
    *reason = qt_error_string(errno);
    return false;
#else
    Q_UNUSED(handle);
    Q_UNUSED(reason);
    return true;
#endif
}

namespace {
bool failWith(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

#if defined(Q_OS_UNIX)
bool failErrno(QString *reason)
{
    return failWith(reason, qt_error_string(errno));
}

int openRetrying(const QByteArray &name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Why the open file is not one of the user's own logs: not regular, another user's, or
// one with a second name (what is written there is read by whoever holds that name).
// Empty when it is; *st holds its status then.
QString ownFileRefusal(int fd, struct stat *st)
{
    if (::fstat(fd, st) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st->st_mode))
        return QStringLiteral("it is not a regular file");
    if (st->st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if (st->st_nlink != 1)
        return QStringLiteral("it has %1 names (a hard link)").arg(qulonglong(st->st_nlink));
    return QString();
}
#endif
}  // namespace

bool NothingAt(const QString &path)
{
    if (path.isEmpty())
        return false;
#if defined(Q_OS_UNIX)
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
#else
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
#endif
}

FileStamp StampOf(int handle)
{
    FileStamp s;
#if defined(Q_OS_UNIX)
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return s;
    s.known = true;
    s.size = qint64(st.st_size);
#if defined(Q_OS_DARWIN)
    s.modifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    s.changedNs = qint64(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    s.device = quint64(st.st_dev);
    s.fileId = quint64(st.st_ino);
#elif defined(Q_OS_WIN)
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return s;
    // File times count 100 ns from 1601. This call tells no status-change time: the
    // last write stands for both.
    constexpr qint64 kFrom1601 = 116444736000000000LL;
    const qint64 written = qint64(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    s.known = true;
    s.size = qint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    s.modifiedNs = (written - kFrom1601) * 100;
    s.changedNs = s.modifiedNs;
    s.device = info.dwVolumeSerialNumber;
    s.fileId = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
#else
    Q_UNUSED(handle);
#endif
    return s;
}

bool SameFileIdentity(const QString &a, const QString &b, bool *known)
{
    *known = false;
#if defined(Q_OS_UNIX)
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    *known = true;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    // Windows names a file by its canonical path; hard links are left to that.
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty())
        return false;
    *known = true;
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
#endif
}

int OpenRegularFile(const QString &path, QString *reason, bool *opened)
{
    *opened = false;
#if defined(Q_OS_UNIX)
    // Non-blocking: opening a FIFO would otherwise wait for a writer that never comes.
    const int fd = openRetrying(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failErrno(reason);
        return -1;
    }
    *opened = true;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        failErrno(reason);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        failWith(reason, S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                                             : QStringLiteral("it is not a regular file"));
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
#elif defined(Q_OS_WIN)
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *opened = true;
        failWith(reason, info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
        return -1;
    }
    const int fd = _wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                          _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        failWith(reason, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    *opened = true;
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        failWith(reason, QStringLiteral("it is not a regular file"));
        return -1;
    }
    return fd;
#else
    Q_UNUSED(path);
    failWith(reason, QStringLiteral("not supported on this system"));
    return -1;
#endif
}

int CreateNewFile(const QString &path, bool ownerOnly, const QString &rightsOf, QString *reason)
{
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL with O_CREAT never follows a link: a name already there fails with EEXIST.
    const int fd = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                ownerOnly ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0) {
        failErrno(reason);
        return -1;
    }
    // A new file nobody else has opened yet: the lock is free.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    struct stat st;
    if (!ownerOnly && !rightsOf.isEmpty() && ::lstat(QFile::encodeName(rightsOf).constData(), &st) == 0
        && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode & 0777);
    return fd;
#elif defined(Q_OS_WIN)
    const int fd = _wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                          _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        failWith(reason, QString::fromLocal8Bit(std::strerror(errno)));
    Q_UNUSED(ownerOnly);  // a new file has the folder's rights: the user's profile
    Q_UNUSED(rightsOf);
    return fd;
#else
    Q_UNUSED(path);
    Q_UNUSED(ownerOnly);
    Q_UNUSED(rightsOf);
    failWith(reason, QStringLiteral("not supported on this system"));
    return -1;
#endif
}

bool RemoveLeftover(const QString &path, QString *reason, bool *held)
{
    if (held)
        *held = false;
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT || failErrno(reason);
    if (S_ISREG(st.st_mode)) {
        const int fd = openRetrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT || failErrno(reason);
        // A running writer holds its lock until it renames or removes the file.
        struct stat opened;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool same = ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &st) == 0
            && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
        const bool gone = free && same && (::unlink(name.constData()) == 0 || errno == ENOENT);
        const int unlinkError = errno;
        ::close(fd);
        if (gone)
            return true;
        if (!free) {
            if (held)
                *held = true;
            return failWith(reason, QStringLiteral("another run is writing %1").arg(QDir::toNativeSeparators(path)));
        }
        if (!same)
            return failWith(reason, QStringLiteral("%1 changed while it was removed").arg(QDir::toNativeSeparators(path)));
        errno = unlinkError;
        return failErrno(reason);
    }
    if (!S_ISLNK(st.st_mode))
        return failWith(reason, QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path)));
    return ::unlink(name.constData()) == 0 || errno == ENOENT || failErrno(reason);
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isSymLink() && !info.isFile())
        return failWith(reason, QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    // A running writer's open handle does not let the file be removed.
    if (file.remove())
        return true;
    if (held)
        *held = file.exists();
    return failWith(reason, file.errorString());
#endif
}

bool ReplaceFile(const QString &from, const QString &to, QString *reason)
{
#if defined(Q_OS_WIN)
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return failWith(reason, qt_error_string(int(GetLastError())));
#else
    // rename(2) replaces the name `to`, whatever it is; a link's target stays untouched.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return failWith(reason, qt_error_string(errno));
#endif
}

bool AppendToFile(const QString &path, const QByteArray &bytes, QString *reason)
{
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    // A new file is ours alone from its creation on; one already at the name is taken only
    // when it is the user's own regular file under this name alone: a file another user
    // planted in a shared folder, or a second name of a file, would carry what the tool
    // logs (key words of a dump) to whoever reads it there.
    bool created = true;
    int fd = openRetrying(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = openRetrying(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ELOOP)
            return failWith(reason, QStringLiteral("it is a symbolic link"));
        return failErrno(reason);
    }
    struct stat st;
    QString refusal = ownFileRefusal(fd, &st);
    if (refusal.isEmpty() && (st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        refusal = QStringLiteral("its rights cannot be narrowed to its owner: %1").arg(qt_error_string(errno));
    if (!refusal.isEmpty()) {
        ::close(fd);
        return failWith(reason, refusal);
    }
    // What this call made and could not fill goes again: a full disk leaves no empty log.
    auto dropCreated = [&] {
        struct stat named;
        if (created && st.st_size == 0 && ::lstat(name.constData(), &named) == 0 && named.st_dev == st.st_dev
            && named.st_ino == st.st_ino)
            (void)::unlink(name.constData());
    };
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A short write carries no error of its own: the reason is the next one's.
            // What part of the bytes got in goes again: the file ends on a whole line.
            const int e = n < 0 ? errno : ENOSPC;
            if (done > 0)
                (void)::ftruncate(fd, st.st_size);
            dropCreated();
            ::close(fd);
            errno = e;
            return failErrno(reason);
        }
        done += n;
    }
    if (::close(fd) == 0)
        return true;
    const int e = errno;
    dropCreated();
    errno = e;
    return failErrno(reason);
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return failWith(reason, QStringLiteral("it is a symbolic link"));
    if (info.exists() && !info.isFile())
        return failWith(reason, QStringLiteral("it is not a regular file"));
    const bool created = !info.exists();
    QFile file(path);
    if (!file.open(created ? QIODevice::NewOnly | QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Append))
        return failWith(reason, file.errorString());
    // Created owner-only, and an earlier file of ours narrowed to its owner as well.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        if (created && !bytes.isEmpty()) {
            file.close();
            QFile::remove(path);
        }
        return failWith(reason, why);
    }
    return true;
#endif
}

int OpenOwnFile(const QString &path, QString *reason, bool *opened)
{
    *opened = false;
#if defined(Q_OS_UNIX)
    // Non-blocking: a FIFO planted at the name would otherwise hold the open.
    const int fd = openRetrying(QFile::encodeName(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            *opened = true;
            failWith(reason, QStringLiteral("it is a symbolic link"));
        } else {
            failErrno(reason);
        }
        return -1;
    }
    *opened = true;
    struct stat st;
    const QString refusal = ownFileRefusal(fd, &st);
    if (!refusal.isEmpty()) {
        ::close(fd);
        failWith(reason, refusal);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
#else
    // As AppendToFile takes it there: no link, a regular file.
    if (QFileInfo(path).isSymLink()) {
        *opened = true;
        failWith(reason, QStringLiteral("it is a symbolic link"));
        return -1;
    }
    return OpenRegularFile(path, reason, opened);
#endif
}

bool MakeOwnerOnlyFolder(const QString &path, QString *reason)
{
    const QString shown = QDir::toNativeSeparators(path);
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return failErrno(reason);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return failErrno(reason);
    if (S_ISLNK(st.st_mode))
        return failWith(reason, QStringLiteral("%1 is a symbolic link").arg(shown));
    if (!S_ISDIR(st.st_mode))
        return failWith(reason, QStringLiteral("%1 is not a folder").arg(shown));
    if (st.st_uid != ::geteuid())
        return failWith(reason, QStringLiteral("%1 belongs to another user").arg(shown));
    if ((st.st_mode & 077) == 0)
        return true;
    // Narrowed on what was opened: a folder swapped for a link meanwhile is not followed.
    const int fd = openRetrying(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failErrno(reason);
    const bool narrowed = ::fchmod(fd, S_IRWXU) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return narrowed || failErrno(reason);
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return failWith(reason, QStringLiteral("%1 is a symbolic link").arg(shown));
    if (info.exists() && !info.isDir())
        return failWith(reason, QStringLiteral("%1 is not a folder").arg(shown));
    if (!info.exists() && !QDir().mkpath(path))
        return failWith(reason, QStringLiteral("cannot create the folder %1").arg(shown));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
#endif
}

int TakeLock(const QString &path)
{
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openRetrying(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // A holder that let go removed the name: the lock then is on a file nobody sees.
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
#elif defined(Q_OS_WIN)
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0)
        CloseHandle(h);
    return fd;
#else
    Q_UNUSED(path);
    return -1;
#endif
}

void ReleaseLock(const QString &path, int handle)
{
    if (handle < 0)
        return;
#if defined(Q_OS_UNIX)
    ::unlink(QFile::encodeName(path).constData());
    ::close(handle);
#elif defined(Q_OS_WIN)
    Q_UNUSED(path);  // deleted on close
    _close(handle);
#else
    Q_UNUSED(path);
#endif
}

void SetConsoleStream(FILE *stream)
{
    consoleStream = stream;
}

void ConsoleLine(const QString &text)
{
    // Whatever a line carries, it stays one line of standard output.
    QByteArray bytes = LogText::Printable(text).toUtf8();
    bytes.append('\n');
    FILE *out = ConsoleStream();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    fflush(out);
}

}  // namespace Platform
