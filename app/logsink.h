// How widget-free logic reports progress. The window forwards to its log view through
// Utility; tests record the lines; the console prints them.
#pragma once

#include <QString>

enum class LogKind { Plain, Info, Success, Error, Rx, Tx };

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void log(const QString &text, LogKind kind) = 0;

    void plain(const QString &t) { log(t, LogKind::Plain); }
    void info(const QString &t) { log(t, LogKind::Info); }
    void success(const QString &t) { log(t, LogKind::Success); }
    void error(const QString &t) { log(t, LogKind::Error); }
};

// Swallows everything; for callers that have nowhere to report.
class NullLogSink : public LogSink {
public:
    void log(const QString &, LogKind) override {}
};
