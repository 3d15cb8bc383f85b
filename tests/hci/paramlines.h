// Description-file parameter cells of many entries, for the tests and fuzz targets of the
// HCI readers: huge entries are written here rather than kept as files.
#pragma once

#include <QByteArray>

// `count` parameter lines "<prefix><i><suffix>#<length>#00", joined by line breaks.
inline QByteArray ParamLines(const char *prefix, const char *suffix, int count, const char *length)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += prefix + QByteArray::number(i) + suffix + '#' + length + "#00\n";
    out.chop(1);
    return out;
}
