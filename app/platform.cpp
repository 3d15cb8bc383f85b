#include "app/platform.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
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

void SetConsoleStream(FILE *stream)
{
    consoleStream = stream;
}

void ConsoleLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    FILE *out = ConsoleStream();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    fflush(out);
}

}  // namespace Platform
