// Files the user cannot read: one of mode 000, or another account's of mode 0600. Root
// reads any file whatever its mode (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): a test that
// runs as root gives those two capabilities up, so a file's mode bars it as it bars any
// user. The built program then starts through setpriv without them (toolWrapper), and
// the test's own thread leaves them aside while a NoReadOverride lives. Everything else
// root may do stays (the file of another account is made by chown). Linux test equipment.
#pragma once

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Unreadable {

// What the system says when a file's mode bars the reader.
inline QString reason()
{
    return QStringLiteral("Permission denied");
}

inline bool asRoot()
{
    return ::geteuid() == 0;
}

// The program and its first arguments that start the built program so it reads files as
// any user does; empty when it needs none. *missing names what the machine lacks (then the
// case cannot run).
inline QStringList toolWrapper(QString *missing)
{
    if (!asRoot())
        return {};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        *missing = QStringLiteral("no setpriv (util-linux) to start the program as root without reading every file");
        return {};
    }
    return {setpriv, QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search"),
            QStringLiteral("--")};
}

// The calling thread reads files as any user does while the object lives (as root: the
// two capabilities out of its effective set, back at the end; they stay permitted). So
// that access() asks that set too, and does not take the permitted one for a root user,
// the thread keeps SECBIT_NO_SETUID_FIXUP meanwhile.
class NoReadOverride {
public:
    NoReadOverride()
    {
        if (!asRoot()) {
            m_ok = true;
            return;
        }
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        m_bits = ::prctl(PR_GET_SECUREBITS);
        if (m_bits < 0 || ::prctl(PR_SET_SECUREBITS, m_bits | SECBIT_NO_SETUID_FIXUP) != 0)
            return;
        m_fixupKept = true;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = m_ok = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~NoReadOverride()
    {
        if (m_lowered)
            (void)::syscall(SYS_capset, &m_header, m_saved);
        if (m_fixupKept)
            (void)::prctl(PR_SET_SECUREBITS, m_bits);
    }
    NoReadOverride(const NoReadOverride &) = delete;
    NoReadOverride &operator=(const NoReadOverride &) = delete;

    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    int m_bits = 0;
    bool m_ok = false;
    bool m_fixupKept = false;
    bool m_lowered = false;
};

// Makes the file at `path` one the user cannot read: "mode 000", or "another account's"
// (nobody's, mode 0600: only root can give a file away). False, with *skip saying why,
// when this machine cannot make it.
inline bool make(const QString &kind, const QString &path, QString *skip)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("mode 000"))
        return ::chmod(name.constData(), 0) == 0 || (*skip = QStringLiteral("chmod refused"), false);
    if (!asRoot()) {
        *skip = QStringLiteral("only root can make a file of another account");
        return false;
    }
    constexpr uid_t kNobody = 65534;
    return (::chown(name.constData(), kNobody, kNobody) == 0 && ::chmod(name.constData(), 0600) == 0)
        || (*skip = QStringLiteral("chown to nobody refused"), false);
}

}  // namespace Unreadable
