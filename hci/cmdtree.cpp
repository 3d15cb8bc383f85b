#include "hci/cmdtree.h"

#include <QRegularExpression>

#include "app/hextext.h"
#include "hci/sysfile.h"

namespace CmdTree {

QList<CmdTreeNode> Build(const QStringList &records, const QStringList &eventKinds)
{
    static const QRegularExpression word(QStringLiteral("\\w"));
    QList<CmdTreeNode> top;
    int current = -1;
    QString section;
    QList<CmdTreeNode> complete, status;
    for (const QString &text : records) {
        if (SysFile::IsComment(text) || !word.match(text).hasMatch())
            continue;
        const QString header = SysFile::HeaderWord(text);
        if (!header.isEmpty()) {
            section = QLatin1Char('[') + header + QLatin1Char(']');
            top << CmdTreeNode{section, QString(), {}};
            current = top.size() - 1;
            continue;
        }
        const QString name = SysFile::FirstColumn(text);
        // An entry whose parameter no packet can carry is not offered (the reader leaves
        // it out and its caller says so).
        if (name.isEmpty() || SysFile::FindOversizeParam(text).found())
            continue;
        if (eventKinds.contains(name)) {
            top << CmdTreeNode{QLatin1Char('[') + name + QLatin1Char(']'), text, {}};
            continue;
        }
        if (current < 0)
            continue;  // before the first section: nowhere to show it
        if (section == QLatin1String("[Command]")) {
            // A command the record list leaves out is not offered for sending either.
            const QStringList c = HexText::SplitCsvFields(SysFile::WithoutClose(text));
            if (SysFile::CommandCode(c.value(3), c.value(4)).isEmpty())
                continue;
            // Read as the reader reads it: the ";" closing a record is no return parameter.
            const bool hasReturns = !c.value(7).section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty();
            (hasReturns ? complete : status) << CmdTreeNode{name, text, {}};
        }
        top[current].children << CmdTreeNode{name, text, {}};
    }
    auto attach = [&top](const QString &title, const QList<CmdTreeNode> &list) {
        if (list.isEmpty())
            return;
        for (CmdTreeNode &n : top)
            if (n.text.compare(title, Qt::CaseInsensitive) == 0) {
                n.children << list;
                return;
            }
    };
    attach(QStringLiteral("[Command Complete Event]"), complete);
    attach(QStringLiteral("[Command Status Event]"), status);
    return top;
}

QList<CmdTreeNode> BuildLineFormat(const QStringList &lines)
{
    static const QRegularExpression section(QStringLiteral("\\[\\S+\\]"));
    QList<CmdTreeNode> top;
    QString name;
    for (const QString &raw : lines) {
        const QString line = QString(raw).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (section.match(line).hasMatch()) {
            top << CmdTreeNode{line, QString(), {}};
            continue;
        }
        const QString found = HexText::RegCapture(QStringLiteral("(cmdName:)([^,]+)(,)"), line, 2);
        if (!found.isEmpty())
            name = found;
        if (!top.isEmpty())
            top.last().children << CmdTreeNode{name, QString(), {}};
    }
    return top;
}

}  // namespace CmdTree
