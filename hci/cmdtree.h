// The command tree of the RF_CMD page, built from the record texts of a description
// file: one top item per section, the entries below it, and every command listed once
// more under the event that answers it ("Command Complete Event" when its record has
// return parameters, "Command Status Event" otherwise). An entry with a parameter longer
// than a packet carries is left out, as the record list leaves it out.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct CmdTreeNode {
    QString text;
    QString data;  // the record text (empty for a section)
    QList<CmdTreeNode> children;
};

namespace CmdTree {
QList<CmdTreeNode> Build(const QStringList &records, const QStringList &eventKinds);
// The older line format: a line holding "[<section>]" opens a section; any other line is an
// entry named by its "cmdName:" field (a line without one repeats the last name).
QList<CmdTreeNode> BuildLineFormat(const QStringList &lines);
}
