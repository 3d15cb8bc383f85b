// The built program run as a user runs it from a script: its own process in a working
// folder, options on the command line, and no display at all, so the console mode has to
// find its way without one. Needs TEBRIX_EXE, the path of the built program.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ToolOutput {
    bool finished = false;  // false: did not start, or was killed at the time-out
    int exitCode = -1;      // -2 when the program crashed
    QString out;
    QString err;
};

// Starts the program in `p` without waiting for it; runTebrix waits. `wrapper`, when given,
// is a program and its first arguments that start the built program (setpriv, say).
inline void startTebrix(QProcess &p, const QString &workDir, const QStringList &args,
                        const QStringList &wrapper = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
#ifdef VELMORA_SANITIZER_EXIT
    // A sanitizer report ends the tool with the sanitizers' own code, never the console's
    // 1 (refused) or 2 (failed), also when this test runs outside CTest.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString options = env.value(QLatin1String(name));
        if (!options.contains(QLatin1String("exitcode=")))
            env.insert(QLatin1String(name), options + (options.isEmpty() ? "" : ":")
                                                + QStringLiteral("exitcode=%1").arg(VELMORA_SANITIZER_EXIT));
    }
#endif
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    if (wrapper.isEmpty())
        p.start(QStringLiteral(TEBRIX_EXE), args);
    else
        p.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(TEBRIX_EXE)} + args);
}

// What a started program gave once it ended, waiting for it at most `timeoutMs`.
inline ToolOutput finishTebrix(QProcess &p, int timeoutMs = 60000)
{
    ToolOutput r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.finished = true;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Whole: a NUL the program printed would otherwise hide every line after it.
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    r.out = QString::fromUtf8(out.constData(), out.size());
    r.err = QString::fromUtf8(err.constData(), err.size());
    return r;
}

inline ToolOutput runTebrix(const QString &workDir, const QStringList &args, int timeoutMs = 60000,
                            const QStringList &wrapper = {})
{
    QProcess p;
    startTebrix(p, workDir, args, wrapper);
    return finishTebrix(p, timeoutMs);
}
