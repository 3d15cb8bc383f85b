// Utility's Intel-HEX members: the reader and writers of image/intelhex.h with their
// failures shown to the user.
#include <QMessageBox>

#include "app/utility.h"
#include "image/intelhex.h"

QStringList Utility::SplitHexLine(const QString &line)
{
    return splitHexLine(line);
}

HexPackList Utility::ReadHexFile(const QString &path, bool *ok)
{
    const HexReadResult r = readHexFile(path);
    if (ok)
        *ok = r.ok();
    // On failure an empty list is returned in place of whatever was parsed. An image without parts
    // may look the same, so callers that must tell them apart pass ok.
    if (!r.ok()) {
        ShowMessage(QMessageBox::Critical, r.error);
        return HexPackList();
    }
    return r.parts;
}

bool Utility::WriteHexPackFile(const QString &path, const HexPackList &parts)
{
    if (writeHexPackFile(path, parts))
        return true;
    ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot Write Hex file From HexPack"));
    return false;
}

// Unlike the two members above, this one shows no message, so the caller has to check the result.
bool Utility::WriteHexBlock(QIODevice &file, const QString &data, int length, quint32 address)
{
    return writeHexBlock(file, data, length, address);
}
