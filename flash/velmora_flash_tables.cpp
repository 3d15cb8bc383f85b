// The flash writer's tables, the CSV configuration pack and the context menus.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>

#include "app/settingstext.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "hci/mylineedit.h"
#include "flash/cfgpack.h"
#include "flash/mycombobox.h"
#include "image/keyfiles.h"

// Replaces the loaded pack with the file named in the path field. A refusal before the old rows
// are dropped leaves the earlier pack as it was; a failure after that leaves no pack at all. A
// refused line number list also returns failure, but with the new rows already loaded.
RW_STATUS Velmora::GetFlashCfgPack()
{
    // The pack is what a running write takes its next line from.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("GetFlashCfgPack"), logSink());
    // The hold lasts until the method returns, so it also covers the file dialog, whose event loop
    // goes on delivering clicks.
    if (!hold)
        return RW_FAILURE;
    // A console run has nobody to choose a file, so an empty field fails below, as a cancelled
    // dialog does.
    if (ui.batchCfgLine->text().isEmpty() && IsGuiMode()) {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open csv file"), QString(),
                                                          QStringLiteral("*.csv"));
        ui.batchCfgLine->setText(path);
    }
    const QString path = ui.batchCfgLine->text();
    if (path.isEmpty())
        return RW_FAILURE;
    // The old state goes before the new file is read, so a failed load cannot leave earlier rows
    // under a new path.
    cfgPackRows.clear();
    cfgPackPath.clear();
    cfgLineNumbers.clear();
    cfgLinePos = 0;
    cfgPackLoaded = false;
    // A key file pair that a killed key generation left half replaced would give a sec
    // file of one line and an efuse file of another: it is completed (or the unfinished
    // new files removed) as the key generation does, before either file is read.
    if (KeyFiles::isPairFile(path)) {
        const QString efusePath = KeyFiles::efuseFilePath(path);
        // When the chosen file is the efuse file itself there is no sec file to name; otherwise
        // the chosen path is the sec file.
        const QString secPath = QFileInfo(path).fileName() == QLatin1String("efuse_wr.csv") ? QString() : path;
        QStringList notes;
        QString error;
        const bool recovered = KeyFiles::recoverPair(efusePath, secPath, &notes, &error);
        // The notes are shown before the result is looked at, so what recovery did is in the log
        // even when it failed.
        for (const QString &note : qAsConst(notes))
            util.AppendColorLog(ui, note, colorInfo);
        if (!recovered) {
            logSink().error(QStringLiteral(" Error:%1 is not read: %2 (journal %3)")
                                .arg(QDir::toNativeSeparators(path), error,
                                     QDir::toNativeSeparators(KeyFiles::journalPath(efusePath))));
            return RW_FAILURE;
        }
    }
    // The bytes as they are: a text-mode read would drop a carriage return inside a cell
    // without a word, where the line's check must see it.
    QByteArray bytes;
    QString why;
    bool opened = false;
    if (!WholeFile::read(path, &bytes, &why, &opened, cfgpack::kMaxPackBytes)) {
        // A file that could not be opened gets the fixed message; one that opened but was refused,
        // for its size for instance, gets the reader's own reason.
        util.ShowMessage(QMessageBox::Critical, opened ? why : QStringLiteral("Cannot open csv file!"));
        return RW_FAILURE;
    }
    const cfgpack::ParseResult r = cfgpack::parseBytes(bytes, QFileInfo(path).fileName(), logSink());
    if (!r.ok)
        return RW_FAILURE;
    cfgPackRows = r.lines;
    cfgPackPath = QFileInfo(path).absoluteFilePath();
    bool choiceOk = true;
    cfgLinePos = 0;
    cfgLineNumbers = cfgpack::parseLineList(ui.cfgNumLine->text(), cfgPackRows.size(), logSink(), &choiceOk);
    // From here on every device written needs a line of its own.
    cfgPackLoaded = true;
    QString out = QStringLiteral("Lines: %1\n").arg(cfgPackRows.size());
    ShowCfgPackLine(out, cfgLinePos);
    ui.csvParser->setText(out);
    return choiceOk ? RW_SUCCESS : RW_FAILURE;
}

// Starts the chosen lines over from the first. ShowCfgPackLine uses it to repeat the list, and
// VerifyEfuseKeyConfig when the field has text but no list has been parsed yet.
void Velmora::ParseLineList()
{
    cfgLinePos = 0;
    cfgLineNumbers = cfgpack::parseLineList(ui.cfgNumLine->text(), cfgPackRows.size(), logSink());
}

// The index is a position in the chosen line list, not a row of the pack; lineAt turns one into
// the other and gives a negative number when none is left. WriteRegConfig advances cfgLinePos
// first, so the text shows the next device's line.
void Velmora::ShowCfgPackLine(QString &out, int index)
{
    int line = cfgpack::lineAt(cfgLineNumbers, index, cfgPackRows.size());
    if (line < 0) {
        if (!ui.flaReChkBox->isChecked()) {
            out += QStringLiteral("At the end of the line number list!");
            // cfgPackLoaded stays true here, so PackInUse still counts the batch as running and a
            // further device is not taken for one written without a pack.
            cfgPackRows.clear();
            return;
        }
        // Parsing again sets cfgLinePos to 0, so the lookup below uses that and not the old index:
        // with three lines chosen, index 3 finds none and the first line comes round again.
        ParseLineList();
        line = cfgpack::lineAt(cfgLineNumbers, cfgLinePos, cfgPackRows.size());
        if (line < 0)
            return;
    }
    out += cfgpack::formatLine(cfgPackRows.at(line), line);
}

void Velmora::ClearRegTable()
{
    ui.regWriteTable->clearContents();
    for (int r = 0; r < ui.regWriteTable->rowCount(); ++r) {
        auto *box = new MyComboBox(nullptr);
        box->setRow(r);
        // The blank entry must stay at index 0: regRows takes a row into the write when its index
        // is above 0, and ClearTableRow selects 0 to empty a row.
        box->addItems({QString(), QStringLiteral("AT"), QStringLiteral("MT")});
        if (r == 0)
            box->addItem(QStringLiteral("MAC"));
        // Connected after the entries are in, so filling the box does not run RegTableEnable.
        connect(box, SIGNAL(currentTextChanged(QString)), this, SLOT(RegTableEnable(QString)));
        ui.regWriteTable->setCellWidget(r, 0, box);
        for (int c = 1; c <= 4; ++c) {
            auto *it = new QTableWidgetItem();
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            it->setBackground(QColor(QStringLiteral("#F0F0F0")));
            ui.regWriteTable->setItem(r, c, it);
        }
    }
}

// Opens the cells a register type needs and locks the rest. WriteRegConfig reads column 1 as a
// path, 3 as the address and 4 as the value. The row comes from the box that sent the signal, so a
// direct call does nothing.
void Velmora::RegTableEnable(QString typeStr)
{
    auto *box = qobject_cast<MyComboBox *>(sender());
    if (!box)
        return;
    const int row = box->row();
    QTableWidget *t = ui.regWriteTable;
    const QSignalBlocker block(t);
    auto setCell = [t, row](int col, bool editable) {
        QTableWidgetItem *it = t->item(row, col);
        if (!it) {
            it = new QTableWidgetItem();
            t->setItem(row, col, it);
        }
        // An unlocked cell keeps its text, while a locked one is emptied: after a change from AT
        // to MT, WriteRegConfig would otherwise still read the old path in column 1.
        if (editable) {
            it->setFlags(it->flags() | Qt::ItemIsEditable);
            it->setBackground(QBrush());
        } else {
            it->setText(QString());
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            it->setBackground(QColor(QStringLiteral("#F0F0F0")));
        }
    };
    if (typeStr == QLatin1String("MAC")) {
        for (int c = 1; c <= 3; ++c)
            setCell(c, false);
        // An editor already there is kept with its text. WriteRegConfig and CheckImageTableInput
        // take the editor's text over the cell's.
        if (!t->cellWidget(row, 4))
            t->setCellWidget(row, 4, new MyLineEdit(row, 4, 6, false));  // six bytes, "A0:B1:..."
        return;
    }
    // The MAC editor has to go before another type is set up, or its text would be read in place
    // of the cell's value.
    t->removeCellWidget(row, 4);
    if (typeStr == QLatin1String("MT")) {
        setCell(1, false);
        setCell(2, false);
        setCell(3, true);
        setCell(4, true);
    } else if (typeStr == QLatin1String("AT")) {
        setCell(1, true);
        setCell(2, true);
        setCell(3, true);
        setCell(4, false);
    } else {
        for (int c = 1; c <= 4; ++c)
            setCell(c, false);
    }
}

QComboBox *Velmora::ResetTypeComboBox()
{
    auto *box = new QComboBox();
    box->addItem(QStringLiteral("M0"));
    // A missing ap_state reads as 0, which leaves M0 as the one choice.
    if (SettingsText::readKeys(kConfigFileName).value(QStringLiteral("ap_state")).toInt() == 2)
        box->addItem(QStringLiteral("M4"));
    return box;
}

QComboBox *Velmora::CreateConfigComboBox()
{
    auto *box = new QComboBox();
    for (int i = 0; i < ui.configComboBox->count(); ++i) {
        const QString name = ui.configComboBox->itemText(i);
        // Names with this prefix open the sequence page, so leaving them out keeps a sequence from
        // being a step of a sequence.
        if (!name.startsWith(kDefaultSeqName))
            box->addItem(name);
    }
    return box;
}

// A new box shows its first project, not a blank, but the emptied loop cell reads as 0, so
// FlashWriteAction runs the row zero times until a count is entered.
void Velmora::SetRowConfigComboBox()
{
    ui.seqSetTable->clearContents();
    for (int r = 0; r < ui.seqSetTable->rowCount(); ++r)
        ui.seqSetTable->setCellWidget(r, 0, CreateConfigComboBox());
}

void Velmora::UpperTableData(int row, int column)
{
    auto *t = qobject_cast<QTableWidget *>(sender());
    if (!t || t == ui.imgWriteTable)
        return;
    QTableWidgetItem *it = t->item(row, column);
    if (!it)
        return;
    const QSignalBlocker block(t);  // the change below must not come back here
    if (t == ui.seqSetTable) {
        // Column 1 of the register table is left out because it holds a file path, which upper
        // case would change. An address typed as 1fff8000 becomes 1FFF8000.
        if (column != 0)
            it->setTextAlignment(Qt::AlignCenter);
    } else if ((t == ui.regWriteTable && column >= 2 && column <= 4) || t == ui.multiRegTable) {
        it->setTextAlignment(Qt::AlignCenter);
        it->setText(it->text().toUpper());
    }
}

void Velmora::ClearFlashTable()
{
    // The sender is the menu action, not the table, so the table is taken from the property
    // TableMenuRequested put on it.
    auto *t = qobject_cast<QTableWidget *>(sender() ? sender()->property("flashTable").value<QObject *>() : nullptr);
    if (!t)
        return;
    if (t == ui.regWriteTable)
        ClearRegTable();
    else if (t == ui.seqSetTable)
        SetRowConfigComboBox();
    else
        t->clearContents();
}

void Velmora::ClearTableRow()
{
    auto *t = qobject_cast<QTableWidget *>(sender() ? sender()->property("flashTable").value<QObject *>() : nullptr);
    // rowAt gives -1 for a click below the last row, and the table may have fewer rows by the time
    // the action is triggered.
    if (!t || menuTableRow < 0 || menuTableRow >= t->rowCount())
        return;
    for (int c = 0; c < t->columnCount(); ++c) {
        if (t == ui.regWriteTable && c == 0) {
            if (auto *box = qobject_cast<QComboBox *>(t->cellWidget(menuTableRow, 0)))
                box->setCurrentIndex(0);  // clears and locks the row's cells
            continue;
        }
        if (t == ui.seqSetTable && c == 0) {
            // Index -1 leaves the box without text, and FlashWriteAction skips a row without a
            // project name.
            if (auto *box = qobject_cast<QComboBox *>(t->cellWidget(menuTableRow, 0)))
                box->setCurrentIndex(-1);
            continue;
        }
        if (QTableWidgetItem *it = t->item(menuTableRow, c))
            it->setText(QString());
    }
}

void Velmora::TableMenuRequested(QPoint pos)
{
    auto *t = qobject_cast<QTableWidget *>(sender());
    if (!t)
        return;
    // Remembered for ClearTableRow, which runs later: popup returns at once, and by then the click
    // position is gone.
    menuTableRow = t->rowAt(pos.y());
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *row = menu->addAction(QStringLiteral("Clear Row"));
    QAction *all = menu->addAction(QStringLiteral("Clear All"));
    row->setProperty("flashTable", QVariant::fromValue<QObject *>(t));
    all->setProperty("flashTable", QVariant::fromValue<QObject *>(t));
    connect(row, SIGNAL(triggered()), this, SLOT(ClearTableRow()));
    connect(all, SIGNAL(triggered()), this, SLOT(ClearFlashTable()));
    menu->popup(t->viewport()->mapToGlobal(pos));
}

void Velmora::LogMenuRequested(QPoint pos)
{
    auto *view = qobject_cast<QTextBrowser *>(sender());
    if (!view)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("Copy"));
    // The slot's sender will be the action, so the log view to copy from travels with it.
    copy->setData(QVariant::fromValue<QObject *>(view));
    connect(copy, SIGNAL(triggered()), this, SLOT(CopyAction()));
    menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("Clear All"));
    // Passed on as a click of the clear button, so both ways of clearing run the same slots.
    connect(clear, SIGNAL(triggered()), ui.logClearButton, SIGNAL(clicked()));
    menu->popup(view->viewport()->mapToGlobal(pos));
}

void Velmora::SwitchFlashWriteMode(QString fileName)
{
    // A name typed while an operation runs would switch the page that operation reads:
    // the chooser goes back to the project the page holds.
    if (ProjectChooserLocked()) {
        ShowHeldProject(ui.configComboBox, heldImageProject);
        return;
    }
    ShowFlashWritePage(fileName);
}

// The page also decides what a write does: FlashWriteAction runs the project sequence on page 1
// and a single write on page 0.
void Velmora::ShowFlashWritePage(const QString &projectName)
{
    ui.stackedWidget->setCurrentIndex(projectName.startsWith(kDefaultSeqName) ? 1 : 0);
}

void Velmora::ClearTableAction()
{
    // The tables are what a running write or multi-port run reads.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("ClearTableAction"), logSink());
    if (!hold)
        return;
    QObject *s = sender();
    if (s == ui.clearImgTable) {
        ui.hexFileLineEdit->clear();
        ui.hexParser->clear();
        ui.imgWriteTable->clearContents();
        // The register rows need their type boxes and locked cells built anew, which clearContents
        // alone would not do.
        ClearRegTable();
    } else if (s == ui.multiFwClrBtn) {
        ui.multiHexFileLine->clear();
        ui.multiHexParser->clear();
        ResetMultiPortTable();
    }
}
