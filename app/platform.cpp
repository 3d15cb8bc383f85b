#include "app/platform.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <sys/resource.h>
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
