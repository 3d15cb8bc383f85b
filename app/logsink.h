// How widget-free logic reports progress. The window forwards to its log view through
// Utility; tests record the lines; the console prints them.
#pragma once

#include <QString>
#include <QStringList>

enum class LogKind { Plain, Info, Success, Error, Rx, Tx };

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void log(const QString &text, LogKind kind) = 0;

    void plain(const QString &t) { log(t, LogKind::Plain); }
    void info(const QString &t) { log(t, LogKind::Info); }
    void success(const QString &t) { log(t, LogKind::Success); }
    void error(const QString &t) { log(t, LogKind::Error); }
    // The tool's own text of several lines, an entry a line: an entry holds no line break
    // (the log shows any that it holds escaped, so text from outside cannot end a line).
    void lines(const QString &text, LogKind kind)
    {
        for (const QString &line : text.split(QLatin1Char('\n')))
            log(line, kind);
    }
};

// Swallows everything; for callers that have nowhere to report.
class NullLogSink : public LogSink {
public:
    void log(const QString &, LogKind) override {}
};
