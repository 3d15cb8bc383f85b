#include "app/wholefile.h"

#include "app/platform.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {
// What one QByteArray can hold (its header taken off).
constexpr qint64 kMaxBytes = std::numeric_limits<int>::max() - 32;
}  // namespace

bool WholeFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    return write(path, bytes, Access::Default, error);
}

bool WholeFile::write(const QString &path, const QByteArray &bytes, Access access, QString *error)
{
    WholeFile file(path, access);
    return file.stage(bytes, error) && file.commit(error);
}

bool WholeFile::read(const QString &path, QByteArray *bytes, QString *error)
{
    bool opened = false;
    return read(path, bytes, error, &opened);
}

bool WholeFile::read(const QString &path, QByteArray *bytes, QString *error, bool *opened)
{
    bytes->clear();
    QFile file(path);
    QString reason;
    if (path.isEmpty()) {
        reason = QStringLiteral("no file name");
    } else if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (!file.isSequential() && file.size() >= kMaxBytes) {
        reason = QStringLiteral("the file is too large (%1 bytes)").arg(file.size());
    } else {
        *bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (!file.isSequential() && bytes->size() != file.size())
            reason = QStringLiteral("%1 of its %2 bytes were read").arg(bytes->size()).arg(file.size());
    }
    *opened = file.isOpen();
    if (reason.isEmpty())
        return true;
    bytes->clear();
    if (error)
        *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

WholeFile::WholeFile(const QString &path, Access access) : m_path(path), m_access(access) {}

WholeFile::~WholeFile() = default;  // QSaveFile removes an uncommitted temporary file

bool WholeFile::stage(const QByteArray &bytes, QString *error)
{
    if (m_path.isEmpty())
        return fail(QStringLiteral("no file name"), error);
    m_file = std::make_unique<QSaveFile>(m_path);
    // Binary mode: callers hand over the exact bytes, line ends included.
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(m_file->errorString(), error);
    if (m_access == Access::OwnerOnly
        && !m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(m_file->errorString(), error);
    // A short write carries no error of its own; the next one meets the reason (a full disk).
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = m_file->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(m_file->errorString(), error);
        done += n;
    }
    if (!m_file->flush())
        return fail(m_file->errorString(), error);
    QString reason;
    if (!Platform::SyncFileToDisk(m_file->handle(), &reason))
        return fail(reason, error);
    return true;
}

bool WholeFile::commit(QString *error)
{
    if (!m_file || !m_file->isOpen())
        return fail(QStringLiteral("nothing was staged"), error);
    if (!m_file->commit())
        return fail(m_file->errorString(), error);
    m_file.reset();
    return true;
}

bool WholeFile::fail(const QString &reason, QString *error)
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), reason);
    return false;
}
