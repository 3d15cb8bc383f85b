#include "app/workfolder.h"

#include "app/platform.h"

#include <QDir>
#include <QTemporaryDir>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
// More runs at once than this each get a folder of their own (QTemporaryDir).
constexpr int kFolders = 64;
}  // namespace

QString WorkFolder::root(QString *error)
{
#if defined(Q_OS_UNIX)
    const QString path = QDir::tempPath() + QStringLiteral("/tebrix-") + QString::number(::geteuid());
#else
    const QString path = QDir::tempPath() + QStringLiteral("/tebrix");
#endif
    QString reason;
    if (Platform::MakeOwnerOnlyFolder(path, &reason))
        return path;
    if (error)
        *error = reason;
    return QString();
}

WorkFolder::WorkFolder(const QString &purpose)
{
    QString reason;
    const QString base = root(&reason);
    for (int n = 0; !base.isEmpty() && n < kFolders; ++n) {
        const QString dir = base + QLatin1Char('/') + purpose + QLatin1Char('-') + QString::number(n);
        const int lock = Platform::TakeLock(dir + QStringLiteral(".lock"));
        if (lock < 0)
            continue;
        // What a stopped run left in it goes now.
        QDir(dir).removeRecursively();
        if (!Platform::MakeOwnerOnlyFolder(dir, &reason)) {
            Platform::ReleaseLock(dir + QStringLiteral(".lock"), lock);
            break;
        }
        m_path = dir;
        m_lockPath = dir + QStringLiteral(".lock");
        m_lock = lock;
        return;
    }
    // The user's folder is not usable (another user's, say): a folder of its own, which
    // goes with the object.
    m_fallback = std::make_unique<QTemporaryDir>();
    if (m_fallback->isValid())
        m_path = m_fallback->path();
    else
        m_error = reason.isEmpty() ? m_fallback->errorString() : reason;
}

WorkFolder::~WorkFolder()
{
    if (m_lock < 0)
        return;
    QDir(m_path).removeRecursively();
    Platform::ReleaseLock(m_lockPath, m_lock);
}
