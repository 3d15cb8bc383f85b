/*
 * Stages a build's outputs and renames them into place together. stage() asks refusal() first,
 * then hands the bytes to a WholeFile, which m_outputs owns until commit() or discard().
 * Destroying that object is what drops an uncommitted temporary file, so erasing an entry or
 * clearing the vector is all the cleanup there is.
 */
#include "app/outputset.h"

#include <QDir>

#include "app/filenames.h"

OutputSet::~OutputSet()
{
    discard();
}

void OutputSet::addInputs(const QStringList &paths)
{
    for (const QString &p : paths)
        if (!p.trimmed().isEmpty())
            m_inputs << p;
}

void OutputSet::keep(const QString &path, const QString &role)
{
    if (!path.trimmed().isEmpty())
        m_kept.append({path, role});
}

int OutputSet::indexOf(const QString &path) const
{
    for (int i = 0; i < int(m_outputs.size()); ++i)
        if (FileNames::sameFile(path, m_outputs[size_t(i)].file->path()))
            return i;
    return -1;
}

QString OutputSet::refusal(const QString &path, const QString &writer, const QByteArray *bytes) const
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString input = FileNames::replacedInput(path, m_inputs, writer);
    // Inputs come first, and equal bytes do not excuse replacing one.
    if (!input.isEmpty())
        return input;
    for (const auto &kept : m_kept) {
        if (!FileNames::sameFile(path, kept.first))
            continue;
        QByteArray there;
        // A kept file that cannot be read counts as different, so the output is refused.
        if (bytes && WholeFile::read(kept.first, &there) && there == *bytes)
            continue;
        return QStringLiteral("%1 would replace %2, %3").arg(writer, QDir::toNativeSeparators(kept.first), kept.second);
    }
    const int at = indexOf(path);
    // The same writer passes here, which lets stage() replace its earlier bytes.
    if (at >= 0 && m_outputs[size_t(at)].writer != writer)
        return QStringLiteral("%1 and %2 would both write %3").arg(m_outputs[size_t(at)].writer, writer, shown);
    return QString();
}

bool OutputSet::stage(const QString &path, const QByteArray &bytes, WholeFile::Access access, const QString &writer,
                      QString *error)
{
    const QString refused = refusal(path, writer, &bytes);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // Staged again by its writer: the new bytes replace what the name held in the set.
    const int at = indexOf(path);
    // The old entry goes before the new one is staged, because both would use the same temporary
    // name. If staging then fails, the earlier bytes are gone as well.
    if (at >= 0)
        m_outputs.erase(m_outputs.begin() + at);
    auto file = std::make_unique<WholeFile>(path, access);
    if (!file->stage(bytes, error))
        return false;
    m_outputs.push_back({writer, std::move(file)});
    return true;
}

QString OutputSet::readablePath(const QString &path) const
{
    const int at = indexOf(path);
    // Built from the path that was staged, since the one asked for may reach the same file under
    // another name.
    return at < 0 ? path : WholeFile::temporaryPath(m_outputs[size_t(at)].file->path());
}

bool OutputSet::isStaged(const QString &path) const
{
    return indexOf(path) >= 0;
}

bool OutputSet::commit(QString *error)
{
    // Moved into a local so that the set is empty on either return. Files renamed before a failure
    // keep their new content.
    std::vector<Output> outputs = std::move(m_outputs);
    m_outputs.clear();
    for (Output &o : outputs)
        if (!o.file->commit(error))
            return false;  // the ones not yet renamed go with `outputs`
    return true;
}

void OutputSet::discard()
{
    m_outputs.clear();
}

bool OutputSet::write(OutputSet *set, const QString &path, const QByteArray &bytes, WholeFile::Access access,
                      const QString &writer, QString *error)
{
    // Only the route through a set checks for refusals.
    if (set)
        return set->stage(path, bytes, access, writer, error);
    return WholeFile::write(path, bytes, access, error);
}
