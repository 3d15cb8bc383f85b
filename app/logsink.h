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

// A line for each of many items of one kind (the parts of an image): the first `shown`
// are logged, the rest only counted, and finish() says in one line how many were left
// out, so a file of millions of parts logs a page, not a line a part.
class BoundedLines {
public:
    static constexpr int kShown = 100;

    // Each line is logged as prefix + text; log may be null (nothing is logged).
    BoundedLines(LogSink *log, LogKind kind, const QString &prefix, int shown = kShown)
        : log_(log), kind_(kind), prefix_(prefix), shown_(shown)
    {
    }
    void add(const QString &text)
    {
        if (log_ && count_ < shown_)
            log_->log(prefix_ + text, kind_);
        ++count_;
    }
    // "<prefix><n> more <what> not shown", when any line was left out.
    void finish(const QString &what)
    {
        if (log_ && count_ > shown_)
            log_->log(prefix_ + QStringLiteral("%1 more %2 not shown").arg(count_ - shown_).arg(what), kind_);
    }

private:
    LogSink *log_;
    LogKind kind_;
    QString prefix_;
    int shown_;
    qint64 count_ = 0;
};

// Swallows everything; for callers that have nowhere to report.
class NullLogSink : public LogSink {
public:
    void log(const QString &, LogKind) override {}
};
