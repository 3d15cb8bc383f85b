// The RF_CMD page's composition: a chosen tree entry fills the parameter table, and the
// table's values make the send line.
#include <QComboBox>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <climits>

#include "app/velmora.h"
#include "hci/cmdcompose.h"
#include "hci/mylineedit.h"

namespace {
// Stored in the length cell's user data once its "xB" has been replaced by a number, so that the
// cell is still known as a linked one at the next edit.
const QString kLinked = QStringLiteral("controlled by length_data");
}

// Fills one existing row: plain items for all columns but the last, which gets the value editor.
// The caller must have set the row count first; the table then owns the items and the editor.
void Velmora::AddParamRow(QTableWidget *table, const QStringList &row, const QString &comment, int rowIndex,
                          bool isTest, bool withComment)
{
    // The selections refuse a longer row before they get here; the editor refuses it too.
    const int byteCount = row.size() > 1 ? int(qMin<qint64>(CmdCompose::ByteCount(row.at(1)), INT_MAX)) : 0;
    for (int col = 0; col < row.size(); ++col) {
        if (col == row.size() - 1) {
            auto *edit = new MyLineEdit(rowIndex, col, byteCount, isTest);
            // The value is set before the signal is connected, so filling a row does not call
            // UpdateCmdLine.
            edit->setValueText(row.at(col));
            connect(edit, SIGNAL(dataInput(int, int, bool)), this, SLOT(UpdateCmdLine(int, int, bool)));
            table->setCellWidget(rowIndex, col, edit);
            continue;
        }
        auto *item = new QTableWidgetItem(row.at(col));
        if (withComment) {
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::UserRole, comment);
        }
        table->setItem(rowIndex, col, item);
    }
}

void Velmora::GetSelectedData(QTreeWidgetItem *item, int)
{
    // Updates stay off while the table is rebuilt, or a half-filled table could be composed. The
    // early returns leave them off, as there is no entry to compose.
    cmdLineUpdateEnabled = false;
    QTableWidget *table = ui.rfCmdTable;
    table->setRowCount(0);
    table->setColumnWidth(0, 500);
    repeatParams.clear();
    if (!item || !item->parent()) {
        ui.cmdLineEdit->setCurrentText(QString());  // a section is nothing to send
        return;
    }
    const CmdCompose::Selection s =
        CmdCompose::Select(item->parent()->text(0), item->data(0, Qt::UserRole).toString(),
                           item->parent()->data(0, Qt::UserRole).toString(), quickScriptCodes, meshCmdFile);
    // The table was emptied above, so a refused entry leaves neither its own rows nor those of the
    // entry before it, and the send line is cleared too.
    const QString oversize = CmdCompose::Refusal(s);
    if (!oversize.isEmpty()) {
        util.AppendColorLog(ui, oversize, colorError);
        ui.cmdLineEdit->setCurrentText(QString());
        return;
    }
    composedEntry = s.name;
    if (!s.packetType.isEmpty())
        cmdPacketType = s.packetType;
    // An entry without a count row leaves the old index standing; UpdateCmdLine looks at it only
    // while `repeatParams` holds something, and that list was cleared above.
    if (s.repeatCountRow >= 0)
        repeatCountRow = s.repeatCountRow;
    for (const CmdCompose::Row &r : s.repeatParams)
        repeatParams << QStringList{r.name, r.length, r.value};

    const bool test = s.kind == CmdCompose::Kind::Test || s.kind == CmdCompose::Kind::TestEvent;
    table->setRowCount(qMax(1, s.rows.size()));
    for (int i = 0; i < s.rows.size(); ++i) {
        const CmdCompose::Row &r = s.rows.at(i);
        // A wholly empty row gets no editor and is later read as empty text.
        if (!r.name.isEmpty() || !r.length.isEmpty() || !r.value.isEmpty())
            AddParamRow(table, {r.name, r.length, r.value}, r.comment, i, test, true);
    }
    if (!s.commentHtml.isEmpty()) {
        ui.commentTextBrowser->clear();
        ui.commentTextBrowser->insertHtml(s.commentHtml);
    } else if (!s.comment.isEmpty()) {
        ui.commentTextBrowser->setPlainText(s.comment);
    }
    ui.cmdLineEdit->setCurrentText(s.line);
    // Hci and Test entries are composed from the table at once, which replaces the line just set.
    // TestEvent and QuickScript keep that line until a value is edited. For Mesh and ErrorCode
    // updates stay off, so their line is not overwritten from the table.
    switch (s.kind) {
    case CmdCompose::Kind::Hci:
        cmdLineUpdateEnabled = true;
        UpdateCmdLine(0, 2, false);
        break;
    case CmdCompose::Kind::Test:
        cmdLineUpdateEnabled = true;
        UpdateCmdLine(0, 2, true);
        break;
    case CmdCompose::Kind::TestEvent:
    case CmdCompose::Kind::QuickScript:
        cmdLineUpdateEnabled = true;
        break;
    case CmdCompose::Kind::Mesh:
    case CmdCompose::Kind::ErrorCode:
        break;
    }
}

void Velmora::SendTreeEntry(QTreeWidgetItem *item, int)
{
    if (item && item->parent())
        DeviceSend();
}

// Called by the value editors and, after a selection, by hand. The order matters: the repeated
// group is rebuilt first, then the length that depends on the edited row is adjusted, and the line
// is composed last from what the table then holds.
void Velmora::UpdateCmdLine(int row, int column, bool isTest)
{
    if (!cmdLineUpdateEnabled)
        return;
    QTableWidget *table = ui.rfCmdTable;
    // Reads the table anew at each call, so a call after the rows have changed sees the new ones.
    // The dashes shown between digits are taken out.
    auto cells = [table] {
        QList<CmdCompose::Cell> list;
        for (int k = 0; k < table->rowCount(); ++k) {
            const QTableWidgetItem *length = table->item(k, 1);
            // A row without an editor reads as empty.
            list << CmdCompose::Cell{Utility::CellWidgetText(table, k, 2).remove(QLatin1Char('-')),
                                     length ? length->text() : QString()};
        }
        return list;
    };
    auto show = [this](const CmdCompose::Composed &c) {
        if (!c.error.isEmpty())
            util.AppendColorLog(ui, c.error, colorError);
        ui.cmdLineEdit->setCurrentText(c.line);
    };
    if (isTest) {
        show(CmdCompose::ComposeTest(cells()));
        return;
    }

    if (!repeatParams.isEmpty() && row == repeatCountRow && column == table->columnCount() - 1) {
        // The rows of the previous count go first, so a new count replaces the group instead of
        // adding to it. The count row itself stays and is read next.
        Utility::RemoveTableRows(table, repeatCountRow, table->rowCount() - 1);
        const qint64 n =
            CmdCompose::ReadHexCount(Utility::CellWidgetText(table, repeatCountRow, 2).remove(QLatin1Char('-')));
        // The group is judged whole (its count, the rows it makes and their bytes) before a
        // row of it is made: members of no bytes pass every byte bound, and thousands of
        // them would build as many editors.
        QStringList lengths, memberLengths;
        for (const CmdCompose::Cell &c : cells().mid(1))
            lengths << c.length;
        for (const QStringList &member : repeatParams)
            memberLengths << member.value(1);
        const QString refusal = CmdCompose::GroupRefusal(composedEntry, lengths, memberLengths, n);
        // The old group is already gone and the send line is emptied, but the typed count stays
        // and updates remain on, so a corrected count is judged afresh.
        if (!refusal.isEmpty()) {
            show(CmdCompose::Composed{QString(), refusal});
            return;
        }
        const int rows = table->rowCount();
        const int size = repeatParams.size();
        // With 3 rows left, 2 members and a count of 3, the table grows to 9 rows; the second
        // member of the last round goes to row 3 + 1 + 2 * 2 = 8.
        table->setRowCount(rows + size * int(qMax<qint64>(0, n)));
        // Off while rows are made, so that nothing in their making composes an unfinished group or
        // enters this block again.
        cmdLineUpdateEnabled = false;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < size; ++j) {
                QStringList copy = repeatParams.at(j);
                // The copies are numbered from 0: "Handle[i]" becomes "Handle[0]", "Handle[1]" and
                // so on, while the template in `repeatParams` keeps its "[i]" for the next count.
                copy[0].replace(QLatin1String("[i]"), QStringLiteral("[%1]").arg(i), Qt::CaseInsensitive);
                AddParamRow(table, copy, QString(), rows + j + size * i, false, true);
            }
        cmdLineUpdateEnabled = true;
    }
    if (column != 2)
        return;

    // A length given by this row's value ("xB" below it) follows the value as typed. One
    // longer than a packet carries is shown as typed, so the line below refuses it, but
    // the editor keeps its size.
    if (row < table->rowCount() - 1) {
        QTableWidgetItem *next = table->item(row + 1, 1);
        if (next && (next->text().contains(QLatin1String("xB")) || next->data(Qt::UserRole).toString() == kLinked)) {
            const qint64 n =
                qMax<qint64>(0, CmdCompose::ReadHexCount(Utility::CellWidgetText(table, row, 2).remove(QLatin1Char('-'))));
            // Marked before the text changes: after "xB" has become "5B", only the mark tells that
            // the length follows the row above. It takes the place of the comment held there.
            next->setData(Qt::UserRole, kLinked);
            next->setText(QString::number(n) + QLatin1Char('B'));
            auto *edit = qobject_cast<MyLineEdit *>(table->cellWidget(row + 1, 2));
            // A length of 0 is shown as "0B", but the editor is given at least one byte.
            if (edit && n <= ParamField::kMaxBytes)
                edit->setByteCount(qMax(1, int(n)));
        }
    }
    // Must come after the length update, because the composition takes the lengths from the cells'
    // texts.
    show(CmdCompose::ComposeHci(cmdPacketType, cells()));
}

void Velmora::LoadCmdComment(QTableWidgetItem *item)
{
    // Shows the user data that AddParamRow stored in the clicked cell; for a linked length cell
    // that is the link mark.
    if (item)
        ui.commentTextBrowser->setPlainText(item->data(Qt::UserRole).toString());
}

void Velmora::GetSelectedCmd(QTreeWidgetItem *item, int)
{
    // Without an entry or an open description file nothing is changed but this flag, so the old
    // table stays and its edits no longer reach the send line.
    cmdLineUpdateEnabled = false;
    if (!item || !item->parent() || !sysFile)
        return;
    const CmdCompose::Selection s = CmdCompose::SelectLineFormat(Utility::FindLineInFile(*sysFile, item->text(0)));
    QTableWidget *table = ui.rfCmdTable;
    table->setRowCount(0);
    const QString oversize = CmdCompose::Refusal(s);
    if (!oversize.isEmpty()) {
        util.AppendColorLog(ui, oversize, colorError);
        ui.cmdLineEdit->setCurrentText(QString());
        return;
    }
    table->setRowCount(s.rows.size());
    for (int i = 0; i < s.rows.size(); ++i) {
        const CmdCompose::Row &r = s.rows.at(i);
        AddParamRow(table, {r.name, r.length, r.value}, r.comment, i, false, true);
    }
    ui.cmdLineEdit->setCurrentText(s.line);
    // Turned on last, so the line taken from the selection stands until the first edit.
    cmdLineUpdateEnabled = true;
}
