// A folder on a small file system that a test can fill, so writes there fail as on a
// full disk (root ignores a read-only folder, not a full disk). Linux test equipment.
//
// First choice: a tmpfs of `size` bytes mounted in a mount namespace of the test's own
// (unshare), so the mount never shows outside the test and goes with it, even after a
// crash. Where mounting is refused, the process's file-size limit (RLIMIT_FSIZE) stands
// in for the full disk: every write past the bytes left fails with EFBIG. Only when
// neither is available does available() say so, with skipReason() for QSKIP.
#pragma once

#include "tests/settings/filesizelimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk {
public:
    enum class Method { None, Tmpfs, FileSizeLimit };

    explicit FullDisk(qint64 size = 1024 * 1024)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray where = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
        if (::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0) {
            m_method = Method::Tmpfs;
            return;
        }
        const QString mountError = QString::fromLocal8Bit(std::strerror(errno));
        rlimit lim{};
        if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_max == RLIM_INFINITY) {
            m_method = Method::FileSizeLimit;
            return;
        }
        m_reason = QStringLiteral("no tmpfs (%1) and no file-size limit to set").arg(mountError);
    }

    ~FullDisk()
    {
        m_limit.reset();
        if (m_method == Method::Tmpfs)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }

    bool available() const { return m_method != Method::None; }
    QString skipReason() const { return m_reason; }
    Method method() const { return m_method; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Takes the space left but `leave` bytes (rounded down to whole pages on tmpfs): from
    // now on a write needing more fails. False when the file system could not be filled.
    bool fill(qint64 leave = 0)
    {
        if (m_method == Method::FileSizeLimit) {
            m_limit = std::make_unique<FileSizeLimit>(rlim_t(leave));
            return true;
        }
        if (m_method != Method::Tmpfs)
            return false;
        QFile filler(file(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, '\xA5');
        while (filler.write(page) == page.size()) {
        }
        filler.close();
        const qint64 left = qMax<qint64>(0, filler.size() - (leave / 4096) * 4096);
        return filler.resize(left);
    }

    // Frees the space that fill() took.
    void release()
    {
        m_limit.reset();
        QFile::remove(file(QStringLiteral(".filler")));
    }

    // The names in the folder other than the filler: what a failed write must not leave.
    QStringList entries() const
    {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    Method m_method = Method::None;
    QString m_reason;
    std::unique_ptr<FileSizeLimit> m_limit;
};
