// A FIFO at a name the tool reads, which can never hang a test: a writer of its own opens
// it again and again and closes it at once, so a reader that opens it for reading (and
// would otherwise wait for a writer that never comes) meets one and then reads an empty
// file. A reader that should have refused the FIFO thus makes the test fail on what it
// returns, never hang it. POSIX only (test equipment).
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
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
