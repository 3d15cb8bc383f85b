#include "app/settingstext.h"

#include "app/platform.h"
#include "app/workfolder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace SettingsText {

namespace {

bool fail(const QString &reason, QString *error)
{
    if (error)
        *error = reason;
    return false;
}

// True when `written`, read back from the file, holds every key of `made` with its value.
// The comparison falls back to text because the file gives back texts where numbers and
// flags were set, and an empty list as nothing.
bool sameKeys(const QSettings &made, const QSettings &written)
{
    const QStringList keys = made.allKeys();
    if (keys != written.allKeys())
        return false;
    for (const QString &key : keys) {
        const QVariant a = made.value(key), b = written.value(key);
        if (a != b && a.toString() != b.toString())
            return false;
    }
    return true;
}

// QSettings keeps the keys of a file name it has seen: a name of its own each time.
QString nextNumber()
{
    static QAtomicInt serial;
    return QString::number(serial.fetchAndAddRelaxed(1));
}

}  // namespace

Reader::Reader(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    QString reason;
    bool opened = false;
    m_status = ReadStatus::Read;
    if (!WholeFile::readText(path, maxBytes, &bytes, &reason, &opened)) {
        m_status = opened || !Platform::NothingAt(path) ? ReadStatus::Refused : ReadStatus::Missing;
        if (m_status == ReadStatus::Refused)
            m_error = reason;
    }
    m_dir = std::make_unique<WorkFolder>(QStringLiteral("settings"));
    if (!m_dir->isValid() && m_status == ReadStatus::Read) {
        m_status = ReadStatus::Refused;
        m_error = QStringLiteral("Cannot read %1: no work folder (%2)")
                      .arg(QDir::toNativeSeparators(path), m_dir->errorString());
    }
    // Owner-only: a key file's text passes through it.
    if (m_dir->isValid())
        m_copy = m_dir->filePath(QStringLiteral("read-%1.ini").arg(nextNumber()));
    if (m_status == ReadStatus::Read && !WholeFile::write(m_copy, bytes, WholeFile::Access::OwnerOnly, &reason)) {
        m_status = ReadStatus::Refused;
        m_error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason);
    }
    // Without keys: a name in the work folder that holds no file.
    m_settings = std::make_unique<QSettings>(m_status == ReadStatus::Read || m_copy.isEmpty()
                                                 ? m_copy : m_copy + QStringLiteral(".none"),
                                             QSettings::IniFormat);
}

Reader::~Reader()
{
    m_settings.reset();
    if (!m_copy.isEmpty())
        QFile::remove(m_copy);
}

ReadStatus read(const QString &path, const std::function<void(QSettings &)> &use, QString *error, qint64 maxBytes)
{
    const Reader reader(path, maxBytes);
    if (reader.status() == ReadStatus::Refused) {
        fail(reader.error(), error);
        return ReadStatus::Refused;
    }
    use(reader.settings());
    return reader.status();
}

Keys readKeys(const QString &path, qint64 maxBytes)
{
    Keys keys;
    keys.status = read(path, [&keys](QSettings &s) {
        for (const QString &key : s.allKeys())
            keys.texts.insert(key, s.value(key).toString());
    }, &keys.error, maxBytes);
    return keys;
}

bool make(const QString &from, const std::function<void(QSettings &)> &edit, QByteArray *text,
          QString *error)
{
    // Owner-only (a key file's text passes through it) and used again: no run leaves a
    // folder behind per save, and what a stopped run left goes with the next one.
    const WorkFolder dir(QStringLiteral("settings"));
    if (!dir.isValid())
        return fail(QStringLiteral("no work folder (%1)").arg(dir.errorString()), error);
    const QString number = nextNumber();
    const QString work = dir.filePath(QStringLiteral("settings-%1.ini").arg(number));
    QString reason;
    // Whatever is at the name is read, or the edit is refused: a file that cannot be read
    // is no file without keys.
    if (!from.isEmpty() && !Platform::NothingAt(from)) {
        QByteArray bytes;
        bool opened = false;
        if (!WholeFile::readText(from, ReadLimit::kSettings, &bytes, &reason, &opened) || !WholeFile::write(work, bytes, &reason))
            return fail(reason, error);
    }
    QSettings made(work, QSettings::IniFormat);
    edit(made);
    made.sync();
    if (made.status() != QSettings::NoError || !WholeFile::read(work, text, &reason))
        return fail(QStringLiteral("its text could not be made in %1").arg(QDir::toNativeSeparators(dir.path())), error);
    // QSettings keeps one cached state per file name: only a second name reads the text
    // back from the disk, where a short write shows as missing keys.
    const QString check = dir.filePath(QStringLiteral("check-%1.ini").arg(number));
    if (!WholeFile::write(check, *text, &reason))
        return fail(reason, error);
    QSettings written(check, QSettings::IniFormat);
    written.setIniCodec(made.iniCodec());
    if (written.status() != QSettings::NoError || !sameKeys(made, written))
        return fail(QStringLiteral("its text was not written whole in %1").arg(QDir::toNativeSeparators(dir.path())), error);
    return true;
}

bool write(const QString &path, Start start, const std::function<void(QSettings &)> &edit, QString *error,
           WholeFile::Access access)
{
    QByteArray text;
    QString reason;
    if (!make(start == Start::FromFile ? path : QString(), edit, &text, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    if (start == Start::FromFile) {
        // An edit that changed nothing leaves the file as it is, not rewritten.
        QByteArray current;
        if (WholeFile::read(path, &current) && current == text)
            return true;
    }
    return WholeFile::write(path, text, access, error);
}

}  // namespace SettingsText
