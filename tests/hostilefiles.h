// What a hostile or careless file system puts at a name a reader takes: HostileFile makes
// it (a FIFO, a link to a device, a text with a NUL byte, a file over a limit, a file the
// user may not read).
//
// A FIFO can never hang a test: FifoGuard's writer of its own opens it again and again and
// closes it at once, so a reader that opens it for reading (and would otherwise wait for a
// writer that never comes) meets one and then reads an empty file. A reader that should
// have refused the FIFO thus makes the test fail on what it returns, never hang it. POSIX
// only (test equipment).
#pragma once

#include <QFile>
#include <QString>

#include "tests/unreadable.h"

#include <atomic>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoGuard {
public:
    explicit FifoGuard(const QString &path) : m_name(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_name.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] { serve(); });
    }
    ~FifoGuard()
    {
        if (!m_made)
            return;
        m_stop = true;
        // A reader of our own lets the writer's open through; held until it has ended, so
        // its last open cannot wait for another.
        const int fd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_name.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool made() const { return m_made; }

private:
    void serve()
    {
        while (!m_stop) {
            const int fd = ::open(m_name.constData(), O_WRONLY);  // until a reader opens it
            if (fd >= 0)
                ::close(fd);
            else if (errno != EINTR)
                return;
        }
    }

    QByteArray m_name;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

// One of the files a reader must refuse at `path`: "fifo" (a FifoGuard, held by the object),
// "link to /dev/zero", "nul byte" (`text`, which holds one on line `nulLine`), "over its
// limit" (sparse: a byte over `limit` without the disk space) or "mode 000" (`text` up to
// its NUL byte; while the object lives the test's thread reads as any user does, root too:
// tests/unreadable.h). reason() is what the refusal says after the file's name; empty when
// the file could not be made.
class HostileFile {
public:
    HostileFile(const QString &kind, const QString &path, qint64 limit, const QByteArray &text, int nulLine)
    {
        QFile::remove(path);  // what an earlier case left at the name
        if (kind == QLatin1String("fifo")) {
            m_fifo = std::make_unique<FifoGuard>(path);
            if (m_fifo->made())
                m_reason = QStringLiteral("it is not a regular file");
        } else if (kind == QLatin1String("mode 000")) {
            QFile f(path);
            QString skip;
            const QByteArray readable = text.left(text.indexOf('\0'));
            if (f.open(QIODevice::WriteOnly) && f.write(readable) == readable.size() && f.flush()
                && Unreadable::make(kind, path, &skip)) {
                m_asAnyUser = std::make_unique<Unreadable::NoReadOverride>();
                if (m_asAnyUser->ok())
                    m_reason = Unreadable::reason();
            }
        } else if (kind == QLatin1String("link to /dev/zero")) {
            if (QFile::link(QStringLiteral("/dev/zero"), path))
                m_reason = QStringLiteral("it is not a regular file");
        } else {
            QFile f(path);
            const bool nul = kind == QLatin1String("nul byte");
            if (f.open(QIODevice::WriteOnly) && (nul ? f.write(text) == text.size() : f.resize(limit + 1)))
                m_reason = nul ? QStringLiteral("line %1 holds a NUL byte").arg(nulLine)
                               : QStringLiteral("the file is too large");
        }
    }
    QString reason() const { return m_reason; }

private:
    std::unique_ptr<FifoGuard> m_fifo;
    std::unique_ptr<Unreadable::NoReadOverride> m_asAnyUser;
    QString m_reason;
};
