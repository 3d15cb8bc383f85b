// A log sink that keeps the lines for the tests to look at.
#pragma once

#include <QPair>
#include <QStringList>

#include "app/logsink.h"

class RecordLog : public LogSink {
public:
    void log(const QString &text, LogKind kind) override
    {
        lines << text;
        kinds << kind;
    }
    bool has(const QString &part) const
    {
        for (const QString &l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }
    void clear()
    {
        lines.clear();
        kinds.clear();
    }
    QStringList lines;
    QList<LogKind> kinds;
};
