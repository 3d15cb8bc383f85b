#include "app/filenames.h"

#include <QDir>
#include <QFileInfo>

#include "app/logtext.h"
#include "app/platform.h"

namespace FileNames {

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

bool hasSuffix(const QString &path, const QString &suffix)
{
    return suffixOf(path) == suffix.toLower();
}

bool fitsInName(const QString &text)
{
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    for (const QChar ch : text) {
        if (LogText::BreaksLines(ch) || refused.contains(ch))
            return false;
    }
    return true;
}

namespace {

// Where a name that does not exist yet would be made: its folder as the system reaches it
// (links followed) and the name in it.
QString placeOf(const QFileInfo &info)
{
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
}

}  // namespace

bool sameFile(const QString &a, const QString &b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return false;
    // By the file, not by the text: another spelling, a link or a second name of the
    // same file is the same file.
    bool known = false;
    if (Platform::SameFileIdentity(a, b, &known))
        return true;
    if (known)
        return false;
    const QFileInfo fa(a), fb(b);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (fa.exists() != fb.exists())
        return false;
    return placeOf(fa).compare(placeOf(fb), cs) == 0;
}

QString firstSameFile(const QString &path, const QStringList &names)
{
    for (const QString &name : names)
        if (sameFile(path, name))
            return name;
    return QString();
}

QString replacedInput(const QString &output, const QStringList &inputs, const QString &writer)
{
    const QString input = firstSameFile(output, inputs);
    if (input.isEmpty())
        return QString();
    return QStringLiteral("%1 would replace %2, an input of the build")
        .arg(writer.isEmpty() ? QDir::toNativeSeparators(output) : writer, QDir::toNativeSeparators(input));
}

}  // namespace FileNames
