// Description-file reader, tree and composition: any file is read without a crash or a
// read past its parts; every command code is four hex digits within the opcode's fields;
// no entry offered has a parameter longer than a packet carries; the composer refuses up
// front exactly what composing the table refuses.
#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "hci/cmdcompose.h"
#include "hci/cmdtree.h"
#include "hci/sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    const CmdRecordList records = SysFile::Parse(buffer);
    for (const CmdRecord &r : records) {
        if (r.type() == QLatin1String("Command") && r.code().size() != 4)
            __builtin_trap();
        SysFile::FindRepeatCountIndex(r);
        SysFile::FindLengthParamIndex(SysFile::GetRepeatedParams(r));
    }
    const QStringList raw = SysFile::ReadRecords(buffer);
    const QList<CmdTreeNode> tree = CmdTree::Build(raw, {QStringLiteral("Command Complete Event")});
    const QMap<QString, QString> codes = {{QStringLiteral("[Test_Transmitter_Command]"), QStringLiteral("10")}};
    for (const CmdTreeNode &section : tree)
        for (const CmdTreeNode &entry : section.children) {
            const CmdCompose::Selection s = CmdCompose::Select(section.text, entry.data, section.data, codes, false);
            // The tree offers no entry whose table the composer would refuse to build.
            if (!CmdCompose::OversizeRow(s).isEmpty())
                __builtin_trap();
            QList<CmdCompose::Cell> cells;
            for (const CmdCompose::Row &row : s.rows)
                cells << CmdCompose::Cell{row.value, row.length};
            // What the composer refuses before it builds a table is what the table's
            // composition would refuse, but for a table of more rows than it holds.
            const bool composed = CmdCompose::ComposeHci(QStringLiteral("01"), cells).error.isEmpty();
            const bool tooManyRows = !CmdCompose::RowsRefusal(s.rows.size()).isEmpty();
            if (s.kind == CmdCompose::Kind::Hci && !tooManyRows && CmdCompose::Refusal(s).isEmpty() != composed)
                __builtin_trap();
            if (tooManyRows && CmdCompose::Refusal(s).isEmpty())
                __builtin_trap();
            // A group's rows are judged before they are made: any count the composer lets
            // through makes a table of at most kMaxRows rows.
            if (s.repeatCountRow >= 0) {
                QStringList lengths, members;
                for (int k = 1; k <= s.repeatCountRow && k < s.rows.size(); ++k)
                    lengths << s.rows.at(k).length;
                for (const CmdCompose::Row &m : s.repeatParams)
                    members << m.length;
                for (const qint64 count : {qint64(1), qint64(CmdCompose::kMaxGroupCount)}) {
                    const qint64 rows = 1 + lengths.size() + count * members.size();
                    if (rows > CmdCompose::kMaxRows &&
                        CmdCompose::GroupRefusal(s.name, lengths, members, count).isEmpty())
                        __builtin_trap();
                }
            }
            CmdCompose::ComposeTest(cells);
        }
    return 0;
}
