#include "app/wholefile.h"

#include "app/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>

namespace {
// What one QByteArray can hold (its header taken off).
constexpr qint64 kMaxBytes = std::numeric_limits<int>::max() - 32;

// The refusal of a step the test hook made fail.
const QString kRefused = QStringLiteral("the step was refused (test)");

WholeFile::StepHook &stepHook()
{
    static WholeFile::StepHook hook;
    return hook;
}

WholeFile::ReadHook &readHook()
{
    static WholeFile::ReadHook hook;
    return hook;
}

bool step(WholeFile::Step s)
{
    return !stepHook() || stepHook()(s);
}

constexpr qint64 kPiece = 1 << 20;

// A file's times are only as fine as its file system keeps them (two seconds on FAT, a
// clock tick on many others): a rewrite within that span of the read's start may leave
// them as they were.
constexpr qint64 kCoarsestTimesNs = qint64(2) * 1000000000;

// Why the bytes read from the open file (`size` bytes and the stamp `before` at the
// start, taken at `startedNs`) are no state the file ever had; empty when they are one.
// A file whose times cannot tell a rewrite during the read from none is read once more:
// other bytes then are a change.
QString changedWhileRead(QFile &file, qint64 size, const Platform::FileStamp &before, qint64 startedNs,
                         const QByteArray &bytes)
{
    const auto changed = [&](const QString &how) {
        return QStringLiteral("it changed while it was read (%1)").arg(how);
    };
    const auto sizes = [&] {
        return changed(QStringLiteral("%1 bytes at the start, %2 read, %3 now").arg(size).arg(bytes.size()).arg(file.size()));
    };
    if (bytes.size() != size || file.size() != size)
        return sizes();
    const QString rewritten = changed(QStringLiteral("rewritten in place"));
    if (!before.known)
        return QString();
    if (Platform::StampOf(file.handle()) != before)
        return rewritten;
    if (before.modifiedNs < startedNs - kCoarsestTimesNs)
        return QString();
    if (!file.seek(0))
        return file.errorString();
    QByteArray again(int(qMin<qint64>(kPiece, size)), '\0');
    qint64 at = 0;
    for (;;) {
        const qint64 n = file.read(again.data(), again.size());
        if (n < 0)
            return file.errorString();
        if (n == 0)
            break;
        if (at + n > bytes.size())
            return sizes();
        if (std::memcmp(again.constData(), bytes.constData() + at, size_t(n)) != 0)
            return rewritten;
        at += n;
    }
    if (at != bytes.size())
        return sizes();
    return Platform::StampOf(file.handle()) == before ? QString() : rewritten;
}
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

bool WholeFile::read(const QString &path, QByteArray *bytes, QString *error, bool *opened, qint64 maxBytes,
                     Owner owner)
{
    bytes->clear();
    maxBytes = qBound<qint64>(0, maxBytes, kMaxBytes);
    QString reason;
    *opened = false;
    const int handle = path.isEmpty()              ? -1
                       : owner == Owner::User      ? Platform::OpenOwnFile(path, &reason, opened)
                                                   : Platform::OpenRegularFile(path, &reason, opened);
    QFile file;
    if (path.isEmpty()) {
        reason = QStringLiteral("no file name");
    } else if (handle >= 0 && !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
    } else if (handle >= 0 && file.size() > maxBytes) {
        // Judged by its size before a byte is read: memory never follows a file's size.
        reason = QStringLiteral("the file is too large (%1 bytes, at most %2)").arg(file.size()).arg(maxBytes);
    } else if (handle >= 0) {
        // In pieces up to the size judged at open, then one byte more to see the end: a
        // file that another program cuts short, makes longer or rewrites meanwhile gives no
        // image of it at any one time, so each is a failure, never a file of two contents.
        // Only one that tells no size (size 0, as some system files do) is read to its
        // end, within the limit.
        const qint64 startedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        const Platform::FileStamp before = Platform::StampOf(handle);
        const qint64 size = file.size();
        bytes->reserve(int(size));
        for (;;) {
            const qint64 room = maxBytes - bytes->size();
            const qint64 piece = bytes->size() < size ? qMin(kPiece, size - bytes->size())
                                                      : (size > 0 ? 1 : kPiece);
            const int want = int(qMin(piece, room + 1));
            const int at = bytes->size();
            bytes->resize(at + want);
            const qint64 n = file.read(bytes->data() + at, want);
            bytes->resize(at + int(qMax<qint64>(n, 0)));
            if (n < 0) {
                reason = file.errorString();
                break;
            }
            if (bytes->size() > maxBytes) {
                reason = QStringLiteral("the file is too large (over %1 bytes)").arg(maxBytes);
                break;
            }
            if (n == 0 || (size > 0 && bytes->size() > size))
                break;
            if (readHook())
                readHook()(bytes->size());
        }
        if (reason.isEmpty() && size > 0)
            reason = changedWhileRead(file, size, before, startedNs, *bytes);
    }
    if (reason.isEmpty())
        return true;
    bytes->clear();
    bytes->squeeze();
    if (error)
        *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

bool WholeFile::readable(const QString &path, QString *error)
{
    QString reason = QStringLiteral("no file name");
    bool opened = false;
    const int handle = path.isEmpty() ? -1 : Platform::OpenRegularFile(path, &reason, &opened);
    if (handle >= 0) {
        QFile file;
        file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        return true;
    }
    if (error)
        *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

int WholeFile::nulLine(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul < 0)
        return 0;
    int line = 1;
    for (int i = 0; i < nul; ++i) {
        if (bytes.at(i) == '\r' && i + 1 < nul && bytes.at(i + 1) == '\n')
            ++i;
        if (bytes.at(i) == '\n' || bytes.at(i) == '\r')
            ++line;
    }
    return line;
}

bool WholeFile::readText(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error, bool *opened,
                         Owner owner)
{
    bool wasOpened = false;
    QString reason;
    bool whole = WholeFile::read(path, bytes, &reason, &wasOpened, maxBytes, owner);
    if (opened)
        *opened = wasOpened;
    if (whole) {
        if (const int line = nulLine(*bytes)) {
            reason = QStringLiteral("Cannot read %1: line %2 holds a NUL byte (no text file)")
                         .arg(QDir::toNativeSeparators(path)).arg(line);
            bytes->clear();
            whole = false;
        }
    }
    if (!whole && error)
        *error = reason;
    return whole;
}

QString WholeFile::temporaryPath(const QString &path)
{
    return path + QStringLiteral(".tebrix-tmp");
}

bool WholeFile::removeLeftovers(const QString &folder, const std::function<bool(const QString &)> &isTarget,
                                QStringList *removed, QString *error)
{
    const QString suffix = temporaryPath(QString());
    const QDir dir(folder);
    // Links too (a planted one goes, never followed), hidden names included.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.endsWith(suffix) || !isTarget(name.left(name.size() - suffix.size())))
            continue;
        const QString path = dir.filePath(name);
        QString reason;
        bool held = false;
        if (Platform::RemoveLeftover(path, &reason, &held)) {
            removed->append(QDir::toNativeSeparators(path));
        } else if (!held) {
            if (error)
                *error = reason;
            return false;
        }
    }
    return true;
}

void WholeFile::setStepHook(StepHook hook)
{
    stepHook() = std::move(hook);
}

void WholeFile::setReadHook(ReadHook hook)
{
    readHook() = std::move(hook);
}

WholeFile::WholeFile(const QString &path, Access access) : m_path(path), m_access(access) {}

WholeFile::~WholeFile()
{
    discard();
}

void WholeFile::discard()
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
    QFile::remove(temporaryPath(m_path));
    m_completed = false;
}

bool WholeFile::open(QString *error)
{
    discard();
    m_error.clear();
    if (m_path.isEmpty())
        return fail(QStringLiteral("no file name"), error);
    const QFileInfo target(m_path);
    // A link at the name is replaced by the rename; anything else but a file is refused.
    if (!target.isSymLink() && target.exists() && !target.isFile())
        return fail(target.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"),
                    error);
    const QString temporary = temporaryPath(m_path);
    QString reason;
    if (!Platform::RemoveLeftover(temporary, &reason))
        return fail(reason, error);
    if (!step(Step::Create))
        return fail(kRefused, error);
    const bool ownerOnly = m_access == Access::OwnerOnly;
    const int handle = Platform::CreateNewFile(temporary, ownerOnly, m_path, &reason);
    if (handle < 0)
        return fail(reason, error);
    m_file = std::make_unique<QFile>(temporary);
    if (!m_file->open(handle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = m_file->errorString();
        m_file.reset();
        QFile::remove(temporary);
        return fail(why, error);
    }
    return true;
}

bool WholeFile::append(const char *data, qint64 size)
{
    if (!m_file || m_completed || !m_error.isEmpty())
        return fail(m_error.isEmpty() ? QStringLiteral("the file is not open for writing") : QString(), nullptr);
    if (size <= 0)
        return true;
    if (!step(Step::Write))
        return fail(kRefused, nullptr);
    // Buffered: a full disk shows at a later append or at the flush, with its reason. A
    // short write carries no error of its own; the next one meets the reason.
    for (qint64 done = 0; done < size;) {
        const qint64 n = m_file->write(data + done, size - done);
        if (n <= 0)
            return fail(writeReason(), nullptr);
        done += n;
    }
    return true;
}

bool WholeFile::stage(const QByteArray &bytes, QString *error)
{
    if (!open(error))
        return false;
    // Binary: callers hand over the exact bytes, line ends included.
    append(bytes);
    return complete() || failed(error);
}

bool WholeFile::complete()
{
    if (m_completed)
        return true;
    if (!m_error.isEmpty())
        return false;
    if (!m_file)
        return fail(QStringLiteral("nothing was staged"), nullptr);
    if (!step(Step::Flush))
        return fail(kRefused, nullptr);
    if (!m_file->flush())
        return fail(writeReason(), nullptr);
    QString reason;
    if (!step(Step::Sync))
        return fail(kRefused, nullptr);
    if (!Platform::SyncFileToDisk(m_file->handle(), &reason))
        return fail(reason, nullptr);
    m_completed = true;
    return true;
}

bool WholeFile::commit(QString *error)
{
    if (!complete())
        return failed(error);
    const QString temporary = temporaryPath(m_path);
    QString reason;
#if defined(Q_OS_WIN)
    m_file->close();  // Windows renames no open file
#endif
    // The rename before the close on POSIX: the lock keeps a second run from taking the
    // file for a leftover until it is in place.
    const bool renamed = step(Step::Rename) ? Platform::ReplaceFile(temporary, m_path, &reason)
                                            : (reason = kRefused, false);
    if (!renamed) {
        fail(reason, nullptr);
        return failed(error);
    }
    m_file->close();
    m_file.reset();
    m_completed = false;
    return true;
}

QString WholeFile::writeReason()
{
    // A buffer written in part fails without a reason of its own (Qt says "Unknown
    // error"): the next try to write the rest meets it (a full disk, say).
    m_file->flush();
    return m_file->errorString();
}

bool WholeFile::failed(QString *error) const
{
    if (error)
        *error = m_error;
    return false;
}

bool WholeFile::fail(const QString &reason, QString *error)
{
    // The first failure is the one reported; what it leaves open goes.
    if (m_error.isEmpty() && !reason.isEmpty())
        m_error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), reason);
    discard();
    return failed(error);
}
