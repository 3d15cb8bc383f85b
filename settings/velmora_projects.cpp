// The window's project files: the image/sequence project chooser of the flash-writer
// page, the multi-port project chooser, the write sequence's image-list loader and the
// project lists. Reading and writing the files is settings/projectfile.h.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include "app/velmora.h"
#include "hci/mylineedit.h"
#include "flash/multiport.h"
#include "settings/projectfile.h"

namespace {

QString sizeHex(const QString &path)
{
    return QString::number(QFileInfo(path).size(), 16).toUpper();
}

QString itemText(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *it = t->item(row, column);
    return it ? it->text() : QString();
}

// Sets an existing cell's text in place, keeping whether it can be edited.
void putText(QTableWidget *t, int row, int column, const QString &text, Qt::Alignment align)
{
    QTableWidgetItem *it = t->item(row, column);
    if (!it) {
        Utility::SetTableCell(t, row, column, text, align);
        return;
    }
    it->setText(text);
    it->setTextAlignment(static_cast<int>(align));
}

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

struct Velmora::MergeRowWidgets {
    QComboBox *type;
    QLineEdit *file;
    QLineEdit *addr;  // none for the boot row
};

QList<Velmora::MergeRowWidgets> Velmora::MergeRows()
{
    return {{ui.bootHexTypeBox, ui.bootHexFileLineEdit, nullptr},
            {ui.appHexTypeBox, ui.appHexFileLineEdit, ui.APPAddrLineEdit},
            {ui.hexTypeBox_4, ui.hexFileLineEdit_4, ui.startAddrLineEdit_4},
            {ui.hexTypeBox_9, ui.hexFileLineEdit_9, ui.startAddrLineEdit_9},
            {ui.hexTypeBox_10, ui.hexFileLineEdit_10, ui.startAddrLineEdit_10},
            {ui.hexTypeBox_11, ui.hexFileLineEdit_11, ui.startAddrLineEdit_11},
            {ui.hexTypeBox_12, ui.hexFileLineEdit_12, ui.startAddrLineEdit_12}};
}

// A project's choice the box does not offer, or text that is no number, leaves the box
// blank, as a load always has; a line names it, or the write or build that then leaves
// the row out, or fails, would do so unexplained.
static void setProjectChoice(QComboBox *box, int index, const QString &key,
                             const QMap<QString, QString> &notNumbers, LogSink &log)
{
    const auto text = notNumbers.constFind(key);
    if (text != notNumbers.constEnd()) {
        box->setCurrentIndex(-1);
        log.error(QStringLiteral(" Error:Project value %1=%2 is no number: the box stays blank").arg(key, *text));
        return;
    }
    box->setCurrentIndex(index);
    if (index < 0 || box->currentIndex() != index)
        log.error(QStringLiteral(" Error:Project value %1=%2 is none of the %3 choices of its box: the box stays blank")
                      .arg(key, QString::number(index), QString::number(box->count())));
}

void Velmora::WarnMissing(const QString &label, const QString &path)
{
    util.AppendColorLog(ui, label + path, colorError);
    util.AppendColorLog(ui, QStringLiteral("Warning: File does not exist!"), colorError);
}

bool Velmora::ProjectChooserLocked()
{
    // A project fills the fields a running operation, send or build reads.
    if (!waitingReply && !dispatcher.Busy())
        return false;
    util.AppendColorLog(ui, QStringLiteral(" Error:Projects cannot change while an operation runs!"), colorError);
    return true;
}

// A refused load leaves the chooser on the project the page still holds, so that a
// later Save writes the page under its own name.
void Velmora::ShowHeldProject(QComboBox *chooser, const QString &held)
{
    {
        const QSignalBlocker quiet(chooser);
        chooser->setCurrentIndex(chooser->findText(held));
        chooser->setEditText(held);
    }
    if (chooser == ui.configComboBox)
        ShowFlashWritePage(held);  // the page the chosen name had switched to
}

bool Velmora::AskReplace()
{
    if (replaceAsker)
        return replaceAsker();
    return QMessageBox::question(this, QStringLiteral("WARNING!"),
                                 QStringLiteral("Do you want to replace the configuration file with the same name?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The file a project name stands for: the one already there in any letter case, else
// the one a save creates.
QString Velmora::ProjectFile(const QString &name, bool multi)
{
    const QString dir = appDirPath + QStringLiteral("/config");
    const QString found = multi ? projectfile::findMulti(dir, name) : projectfile::findImage(dir, name);
    if (!found.isEmpty())
        return projectfile::folder() + QLatin1Char('/') + QFileInfo(found).fileName();
    return multi ? projectfile::multiPath(name) : projectfile::imagePath(name);
}

// The key of the first box of the page that shows no choice, as a load leaves a box
// whose value in the file it does not offer. Saving it would replace the file's value
// with one that no load can show either.
QString Velmora::BlankProjectChoice(bool multi)
{
    auto blank = [](const QWidget *w) {
        const auto *box = qobject_cast<const QComboBox *>(w);
        return box && box->currentIndex() < 0;
    };
    if (multi) {
        if (ui.multiBaudRateBox->currentText().trimmed().isEmpty())
            return QStringLiteral("baudrate");
        if (blank(ui.multiStopBitsBox))
            return QStringLiteral("stopbits");
        return blank(ui.multiParityBox) ? QStringLiteral("parity") : QString();
    }
    if (blank(ui.eraTypeComboBox))
        return QStringLiteral("EraseSize");
    if (ui.stackedWidget->currentIndex() == 1)
        return QString();  // a sequence project keeps no other choice
    for (int r = 0; r < ui.imgWriteTable->rowCount() && r < projectfile::kTableRows; ++r)
        if (blank(ui.imgWriteTable->cellWidget(r, 0)))
            return QStringLiteral("imagelist %1 type").arg(r + 1);
    for (int r = 0; r < ui.regWriteTable->rowCount() && r < projectfile::kTableRows; ++r)
        if (blank(ui.regWriteTable->cellWidget(r, 0)))
            return QStringLiteral("configlist %1 type").arg(r + 1);
    const QList<MergeRowWidgets> rows = MergeRows();
    for (int i = 0; i < rows.size(); ++i)
        if (blank(rows[i].type))
            return QStringLiteral("HexMerge %1 hexType").arg(i + 1);
    if (blank(ui.BankBox))
        return QStringLiteral("BankandFCT");
    return blank(ui.encKeyTypeCombBox) ? QStringLiteral("EncKeyType") : QString();
}

// Checks the chooser's name; the file to save into, or empty when refused.
QString Velmora::ProjectSavePath(QComboBox *chooser, bool multi)
{
    const QString name = chooser->currentText();
    if (ProjectChooserLocked())
        return QString();
    const QString refusal = projectfile::refuseName(name);
    if (!refusal.isEmpty()) {
        util.AppendLog(ui, QStringLiteral("Save failed: ") + refusal);
        return QString();
    }
    const QString blank = BlankProjectChoice(multi);
    if (!blank.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("Save failed: %1 shows no choice; choose one first").arg(blank), colorError);
        return QString();
    }
    const QString path = ProjectFile(name, multi);
    if (QFileInfo::exists(path)) {
        // One file per name, whatever the letter case.
        if (!AskReplace()) {
            util.AppendLog(ui, QStringLiteral("Save failed: File name repeat!"));
            return QString();
        }
    } else if (chooser->findText(name) < 0) {
        const QSignalBlocker quiet(chooser);
        chooser->addItem(name);
    }
    (multi ? heldMultiProject : heldImageProject) = name;  // the page is now that project
    return path;
}

// A chosen name without a file loads nothing; the log says so, as the page stays as it is.
void Velmora::ReportNoProjectFile(const QString &name)
{
    util.AppendLog(ui, QStringLiteral("Config: ") + name + QStringLiteral(" has no project file yet; nothing loaded."));
}

bool Velmora::ReportUnreadProject(const QString &name, const QString &error)
{
    util.AppendColorLog(ui, QStringLiteral(" Error:%1 (project %2 not loaded)").arg(error, name), colorError);
    return false;
}

void Velmora::ReportSave(bool written, const QString &error)
{
    if (written)
        util.AppendLog(ui, QStringLiteral("Save successfully!"));
    else
        util.AppendColorLog(ui, QStringLiteral("Save failed: ") + error, colorError);
}

void Velmora::SaveConfig()
{
    const QString path = ProjectSavePath(ui.configComboBox, false);
    if (path.isEmpty())
        return;
    projectfile::ProjectData d;
    d.timeout = ui.timeoutLineEdit->text();
    d.eraseSize = ui.eraTypeComboBox->currentIndex();
    d.eraseAddress = ui.eraAddrLineEdit->text();
    d.sequence = ui.stackedWidget->currentIndex() == 1;
    if (d.sequence) {
        for (int r = 0; r < ui.seqSetTable->rowCount() && r < projectfile::kTableRows; ++r) {
            auto *box = qobject_cast<QComboBox *>(ui.seqSetTable->cellWidget(r, 0));
            if (box && !box->currentText().isEmpty())
                d.seq.insert(r, {box->currentText(), itemText(ui.seqSetTable, r, 1), itemText(ui.seqSetTable, r, 2)});
        }
    } else {
        d.hexFile = ui.hexFileLineEdit->text();
        for (int r = 0; r < ui.imgWriteTable->rowCount() && r < projectfile::kTableRows; ++r) {
            auto *box = qobject_cast<QComboBox *>(ui.imgWriteTable->cellWidget(r, 0));
            d.images.insert(r, {box ? qMax(0, box->currentIndex()) : 0, itemText(ui.imgWriteTable, r, 1),
                                itemText(ui.imgWriteTable, r, 2), itemText(ui.imgWriteTable, r, 3),
                                itemText(ui.imgWriteTable, r, 4)});
        }
        d.csvFile = ui.batchCfgLine->text();
        d.cfgNum = ui.cfgNumLine->text();
        d.isRepeat = ui.flaReChkBox->isChecked();
        for (int r = 0; r < ui.regWriteTable->rowCount() && r < projectfile::kTableRows; ++r) {
            auto *box = qobject_cast<QComboBox *>(ui.regWriteTable->cellWidget(r, 0));
            projectfile::RegRow row{QString::number(box ? qMax(0, box->currentIndex()) : 0),
                                    itemText(ui.regWriteTable, r, 1), itemText(ui.regWriteTable, r, 2),
                                    itemText(ui.regWriteTable, r, 3), itemText(ui.regWriteTable, r, 4)};
            if (box && box->currentText() == QLatin1String("MAC")) {
                auto *mac = qobject_cast<QLineEdit *>(ui.regWriteTable->cellWidget(r, 4));
                row.value = mac ? mac->text().remove(QLatin1Char(':')).remove(QLatin1Char(' ')) : QString();
            }
            d.regs.insert(r, row);
        }
        const QList<MergeRowWidgets> rows = MergeRows();
        for (int i = 0; i < rows.size(); ++i) {
            projectfile::MergeRow m;
            m.hexType = rows[i].type->currentIndex();
            m.hexFile = rows[i].file->text();
            if (rows[i].addr)
                m.startAddr = rows[i].addr->text();
            d.merge.insert(i, m);
        }
        d.bankAndFct = ui.BankBox->currentIndex();
        d.encKeyType = ui.encKeyTypeCombBox->currentIndex();
        // An IV the key phase took from the pack is key material: the project holds the
        // user's own IV only, and the pack gives its IV again at the next build.
        d.encKeyIv = IvFieldFromPack() ? QString() : ui.encKeyLineEdit->text();
    }
    QString error;
    ReportSave(projectfile::writeProject(path, d, &error), error);
}

void Velmora::ReadConfig()
{
    const QString name = ui.configComboBox->currentText();
    if (waitingReply || dispatcher.Busy()) {
        // Refused, the chooser put back; a choice that came as edited text was refused
        // (with its line) as it was typed, and the chooser already shows the held project.
        if (name != heldImageProject && ProjectChooserLocked())
            ShowHeldProject(ui.configComboBox, heldImageProject);
        return;
    }
    if (name.isEmpty()) {
        heldImageProject = name;
        ui.timeoutLineEdit->setText(QString::number(configTimeoutDefault));
        return;
    }
    // A name typed with its suffix is opened as it stands.
    const QString path = name.contains(QLatin1String(".ini")) ? name : ProjectFile(name, false);
    const bool sequence = projectfile::isSequenceName(name);
    projectfile::ProjectData d;
    QString error;
    const SettingsText::ReadStatus read = projectfile::readProject(path, sequence, &d, &error);
    // A name without a file is a project still to be saved: the page keeps the work.
    if (read == SettingsText::ReadStatus::Missing) {
        heldImageProject = name;
        return ReportNoProjectFile(name);
    }
    // A refused file is not what the page holds: a Save must not replace it with the page.
    if (read == SettingsText::ReadStatus::Refused) {
        ReportUnreadProject(name, error);
        ShowHeldProject(ui.configComboBox, heldImageProject);
        return;
    }
    heldImageProject = name;

    if (d.timeout)
        ui.timeoutLineEdit->setText(*d.timeout);
    if (d.eraseSize)
        setProjectChoice(ui.eraTypeComboBox, *d.eraseSize, QStringLiteral("EraseSize"), d.notNumbers, logSink());
    if (d.eraseAddress)
        ui.eraAddrLineEdit->setText(*d.eraseAddress);
    if (d.bankAndFct)
        setProjectChoice(ui.BankBox, *d.bankAndFct, QStringLiteral("BankandFCT"), d.notNumbers, logSink());
    if (d.encKeyType)
        setProjectChoice(ui.encKeyTypeCombBox, *d.encKeyType, QStringLiteral("EncKeyType"), d.notNumbers, logSink());
    // The IV is the user's text, restored as it stands; under CHIP_ID the IV the
    // selection has just made from the chip's ID stands instead.
    if (d.encKeyIv && !d.encKeyIv->isEmpty() && ui.encKeyTypeCombBox->currentText() != QLatin1String("CHIP_ID"))
        ui.encKeyLineEdit->setText(*d.encKeyIv);

    if (sequence) {
        SetRowConfigComboBox();
        ui.stackedWidget->setCurrentIndex(1);
        for (auto it = d.seq.constBegin(); it != d.seq.constEnd(); ++it) {
            const projectfile::SeqRow &row = it.value();
            if (!row.gap && row.file.isEmpty() && row.loop.isEmpty() && row.delay.isEmpty())
                continue;
            // A gap names no project, which the log reports as a missing one.
            if (row.file.isEmpty() || !QFileInfo::exists(ProjectFile(row.file, false)))
                WarnMissing(QStringLiteral("File Name: "), row.file);
            QComboBox *box = CreateConfigComboBox();
            box->setCurrentIndex(qMax(0, box->findText(row.file)));
            ui.seqSetTable->setCellWidget(it.key(), 0, box);
            Utility::SetTableCell(ui.seqSetTable, it.key(), 1, row.loop.toUpper(), Qt::AlignCenter);
            Utility::SetTableCell(ui.seqSetTable, it.key(), 2, row.delay.toUpper(), Qt::AlignCenter);
        }
        return;
    }

    ui.hexParser->clear();
    ui.imgWriteTable->clearContents();
    ClearRegTable();
    ui.csvParser->clear();
    if (d.hexFile)
        ui.hexFileLineEdit->setText(*d.hexFile);
    ui.hexParser->setText(GetHexPackList(ui.hexFileLineEdit->text()));
    for (auto it = d.images.constBegin(); it != d.images.constEnd(); ++it) {
        const projectfile::ImageRow &row = it.value();
        if (row.path.isEmpty())
            continue;
        if (!QFileInfo::exists(row.path))
            WarnMissing(QStringLiteral("Path: "), row.path);
        FillImageRow(it.key(), row, d.notNumbers);
    }
    if (d.csvFile)
        ui.batchCfgLine->setText(*d.csvFile);
    if (d.cfgNum)
        ui.cfgNumLine->setText(*d.cfgNum);
    if (d.isRepeat)
        ui.flaReChkBox->setChecked(*d.isRepeat);
    if (!ui.batchCfgLine->text().isEmpty())
        GetFlashCfgPack();
    for (auto it = d.regs.constBegin(); it != d.regs.constEnd(); ++it)
        FillRegRow(it.key(), it.value(), d.notNumbers);
    ReadMergeRows(d);
}

void Velmora::FillImageRow(int row, const projectfile::ImageRow &r, const QMap<QString, QString> &notNumbers)
{
    QTableWidget *t = ui.imgWriteTable;
    QComboBox *box = ResetTypeComboBox();
    setProjectChoice(box, r.type, QStringLiteral("imagelist %1 type").arg(row + 1), notNumbers, logSink());
    t->setCellWidget(row, 0, box);
    Utility::SetTableCell(t, row, 2, sizeHex(r.path), Qt::AlignCenter);
    Utility::SetTableCell(t, row, 3, r.flaAddr.toUpper(), Qt::AlignCenter);
    Utility::SetTableCell(t, row, 4, r.runAddr.toUpper(), Qt::AlignCenter);
    Utility::SetTableCell(t, row, 1, r.path, kLeft);
}

// A register row: the type first (its selector sets which cells the type uses and, for
// "MAC", puts the MAC editor in), then the texts of those cells.
void Velmora::FillRegRow(int row, const projectfile::RegRow &r, const QMap<QString, QString> &notNumbers)
{
    QTableWidget *t = ui.regWriteTable;
    auto *box = qobject_cast<QComboBox *>(t->cellWidget(row, 0));
    const QString key = QStringLiteral("configlist %1 type").arg(row + 1);
    if (!box || (r.type() == 0 && !notNumbers.contains(key)) || r.typeText.isEmpty())
        return;
    setProjectChoice(box, r.type(), key, notNumbers, logSink());
    const QString type = box->currentText();
    if (type == QLatin1String("MAC")) {
        if (auto *mac = qobject_cast<MyLineEdit *>(t->cellWidget(row, 4)))
            mac->setValueText(r.value.toUpper());
        return;
    }
    if (type == QLatin1String("AT")) {
        putText(t, row, 1, r.path, kLeft);
        QString size;
        if (!r.path.isEmpty()) {
            if (QFileInfo::exists(r.path))
                size = sizeHex(r.path);
            else
                WarnMissing(QStringLiteral("Path: "), r.path);
        }
        putText(t, row, 2, size, Qt::AlignCenter);
    }
    putText(t, row, 3, r.addr.toUpper(), Qt::AlignCenter);
    if (type != QLatin1String("AT"))
        putText(t, row, 4, r.value.toUpper(), Qt::AlignCenter);
}

void Velmora::ReadMergeRows(const projectfile::ProjectData &d)
{
    const QList<MergeRowWidgets> rows = MergeRows();
    for (auto it = d.merge.constBegin(); it != d.merge.constEnd(); ++it) {
        const int i = it.key();
        const projectfile::MergeRow &m = it.value();
        const MergeRowWidgets &w = rows.at(i);
        if (m.hexType)
            setProjectChoice(w.type, *m.hexType, QStringLiteral("HexMerge %1 hexType").arg(i + 1), d.notNumbers, logSink());
        // The row shows this project's file, also an empty or missing one: the image of
        // the project before must never be merged in its place.
        if (!m.hexFile.isEmpty() && !QFileInfo::exists(m.hexFile))
            WarnMissing(QStringLiteral("Path: "), m.hexFile);
        w.file->setText(m.hexFile);
        if (w.addr && m.startAddr && !w.file->text().isEmpty() &&
            (i == 1 || w.type->currentText() == QLatin1String("RES"))) {
            w.addr->setEnabled(true);
            w.addr->setText(*m.startAddr);
        }
    }
}

bool Velmora::LoadImageListConfig(QString name)
{
    ui.imgWriteTable->clearContents();
    ClearRegTable();
    projectfile::ProjectData d;
    QString error;
    if (projectfile::readProject(ProjectFile(name, false), false, &d, &error) == SettingsText::ReadStatus::Refused)
        return ReportUnreadProject(name, error);
    ui.timeoutLineEdit->setText(d.timeout.value_or(QString()));
    auto missing = [&](const QString &path) {
        WarnMissing(QStringLiteral("Path: "), path);
        util.AppendColorLog(ui, QStringLiteral("Config: ") + name, colorError);
        return false;
    };
    // Every listed file is there before anything is erased or written.
    for (auto it = d.images.constBegin(); it != d.images.constEnd(); ++it) {
        const projectfile::ImageRow &row = it.value();
        if (row.path.isEmpty())
            continue;
        if (!QFileInfo::exists(row.path))
            return missing(row.path);
        FillImageRow(it.key(), row, d.notNumbers);
    }
    for (auto it = d.regs.constBegin(); it != d.regs.constEnd(); ++it) {
        const projectfile::RegRow &row = it.value();
        if (!row.path.isEmpty() && !QFileInfo::exists(row.path))
            return missing(row.path);
        FillRegRow(it.key(), row, d.notNumbers);
    }
    return true;
}

void Velmora::SaveMultiConfig()
{
    const QString path = ProjectSavePath(ui.multiFwCfgBox, true);
    if (path.isEmpty())
        return;
    projectfile::MultiData d;
    d.timeout = ui.multiFwToutLine->text();
    d.hexFile = ui.multiHexFileLine->text();
    // The rate as shown, typed or chosen; the index names the list's entry for it, or
    // "other" for a rate the form's list lacks.
    QComboBox *rates = ui.multiBaudRateBox;
    d.baudText = rates->currentText().trimmed();
    const int other = rates->findText(QStringLiteral("other"));
    const int listed = rates->findText(*d.baudText);
    d.baudRate = listed >= 0 && listed <= other ? listed : other;
    d.stopBits = ui.multiStopBitsBox->currentIndex();
    d.parity = ui.multiParityBox->currentIndex();
    QTableWidget *t = ui.multiRegTable;
    for (int r = 0; r < t->rowCount() && r < projectfile::kMultiRows; ++r) {
        QComboBox *box = r > 0 ? MultiPortBox(r) : nullptr;
        d.rows.insert(r, {box ? box->currentText().trimmed() : QString(), itemText(t, r, 1), itemText(t, r, 2),
                          itemText(t, r, 3), itemText(t, r, 4)});
    }
    QString error;
    ReportSave(projectfile::writeMulti(path, d, &error), error);
}

void Velmora::ReadMultiConfig()
{
    if (ProjectChooserLocked()) {
        ShowHeldProject(ui.multiFwCfgBox, heldMultiProject);
        return;
    }
    const QString name = ui.multiFwCfgBox->currentText();
    if (name.isEmpty()) {
        heldMultiProject = name;
        ui.multiFwToutLine->setText(QString::number(configTimeoutDefault));
        return;
    }
    projectfile::MultiData d;
    QString error;
    const SettingsText::ReadStatus read = projectfile::readMulti(ProjectFile(name, true), &d, &error);
    if (read == SettingsText::ReadStatus::Missing) {
        heldMultiProject = name;
        return ReportNoProjectFile(name);
    }
    // A refused file is not what the page holds: a Save must not replace it with the page.
    if (read == SettingsText::ReadStatus::Refused) {
        ReportUnreadProject(name, error);
        ShowHeldProject(ui.multiFwCfgBox, heldMultiProject);
        return;
    }
    // Its register cells go into the chips' command lines: a project holding one that
    // cannot is not loaded.
    for (auto it = d.rows.constBegin(); it != d.rows.constEnd(); ++it) {
        const projectfile::MultiRow &row = it.value();
        const QString problem = multiport::regCellsProblem({row.addr0, row.val0, row.addr1, row.val1},
                                                           it.key() == 0 ? QStringLiteral("ALL") : QString::number(it.key()));
        if (!problem.isEmpty()) {
            util.AppendColorLog(ui, problem + QStringLiteral(" (project %1 not loaded)").arg(name), colorError);
            ShowHeldProject(ui.multiFwCfgBox, heldMultiProject);
            return;
        }
    }
    heldMultiProject = name;
    if (d.timeout)
        ui.multiFwToutLine->setText(*d.timeout);
    ui.multiHexParser->clear();
    if (d.hasRows)
        ResetMultiPortTable();
    if (d.hexFile) {
        ui.multiHexFileLine->setText(*d.hexFile);
        ShowMultiImage();
    }
    // The rate as shown decides; the list's index only stands when the file holds no text.
    if (d.baudText && !d.baudText->isEmpty()) {
        const int listed = ui.multiBaudRateBox->findText(*d.baudText);
        if (listed >= 0)
            ui.multiBaudRateBox->setCurrentIndex(listed);
        else
            ui.multiBaudRateBox->setEditText(*d.baudText);
    } else if (d.baudRate) {
        setProjectChoice(ui.multiBaudRateBox, *d.baudRate, QStringLiteral("baudrate"), d.notNumbers, logSink());
    }
    if (d.stopBits)
        setProjectChoice(ui.multiStopBitsBox, *d.stopBits, QStringLiteral("stopbits"), d.notNumbers, logSink());
    if (d.parity)
        setProjectChoice(ui.multiParityBox, *d.parity, QStringLiteral("parity"), d.notNumbers, logSink());
    QTableWidget *t = ui.multiRegTable;
    for (auto it = d.rows.constBegin(); it != d.rows.constEnd(); ++it) {
        const int r = it.key();
        const projectfile::MultiRow &row = it.value();
        const QStringList cells = {row.addr0, row.val0, row.addr1, row.val1};
        for (int c = 0; c < cells.size(); ++c)
            Utility::SetTableCell(t, r, c + 1, cells.at(c).toUpper(), Qt::AlignCenter);
        QComboBox *box = r > 0 ? MultiPortBox(r) : nullptr;
        if (!box)
            continue;
        const int at = box->findText(row.port);
        if (at >= 0)
            box->setCurrentIndex(at);
        else if (QFileInfo::exists(row.port))  // a device path still there
            box->setEditText(row.port);
    }
}

void Velmora::LoadConfigFileList()
{
    ui.configComboBox->addItem(QString());
    ui.configComboBox->addItems(projectfile::imageNames(appDirPath + QStringLiteral("/config")));
}

void Velmora::LoadMultiConfigFileList()
{
    ui.multiFwCfgBox->addItem(QString());
    ui.multiFwCfgBox->addItems(projectfile::multiNames(appDirPath + QStringLiteral("/config")));
}

void Velmora::LoadRfPresetList()
{
    ui.rfPresetComboBox->clear();
    ui.rfPresetComboBox->addItem(QString());
    for (const QFileInfo &f : Utility::ListFiles(appDirPath + QStringLiteral("/rfpresets"), {QStringLiteral("*.csv")}))
        ui.rfPresetComboBox->addItem(f.completeBaseName());
}

void Velmora::SelectImagePathAction(int row, int column)
{
    auto *t = qobject_cast<QTableWidget *>(sender());
    if (!t || column != 1)
        return;
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("SelectImagePathAction"), logSink());
    if (!hold)
        return;
    const QString path = ChooseFile(QStringLiteral("*.*"));
    if (path.isEmpty()) {
        util.AppendLog(ui, QStringLiteral("File does not exist!"));
        return;
    }
    Utility::SetTableCell(t, row, 2, sizeHex(path), Qt::AlignCenter);
    Utility::SetTableCell(t, row, 1, path, kLeft);
    if (t == ui.imgWriteTable)
        t->setCellWidget(row, 0, ResetTypeComboBox());
    util.AppendLog(ui, QStringLiteral("Selected file: ") + path);
}
