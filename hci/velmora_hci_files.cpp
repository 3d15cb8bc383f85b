// The RF_CMD page's description files: finding, choosing, opening and editing them, and
// loading the chosen one into the record list and the command tree.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/velmora.h"
#include "app/wholefile.h"
#include "hci/cmdtree.h"
#include "hci/sysfile.h"

QFileInfoList Velmora::FindSysFile()
{
    return Utility::ListFiles(sysFileDir, {QStringLiteral("*.csv")});
}

void Velmora::NoteNoSysFiles()
{
    if (!FindSysFile().isEmpty())
        return;
    util.AppendLog(ui, QStringLiteral("No command description files (*.csv) in %1: File > Open > Program File loads one")
                           .arg(QDir::toNativeSeparators(sysFileDir)));
}

void Velmora::ShowSysFile()
{
    ui.cfgFileComboBox->clear();
    ui.cfgFileComboBox->addItem(QStringLiteral(" "));
    for (const QFileInfo &f : sysFileList)
        ui.cfgFileComboBox->addItem(f.fileName(), sysFileDir + tr("/") + f.fileName());
}

bool Velmora::OpenChosenSysFile(int index, const QString &failText)
{
    ui.treeWidget->clear();
    sysFileName = ui.cfgFileComboBox->itemText(index);
    if (sysFileName.isEmpty() || sysFileName == QLatin1String(" "))
        return false;
    const QString path = ui.cfgFileComboBox->itemData(index, Qt::UserRole).toString();
    // Read whole once and within its limit: a FIFO or a device at the name would block
    // the window or fill its memory, and a NUL byte would end the text early.
    QByteArray text;
    QString why;
    bool opened = false;
    sysFile.reset();
    sysFilePath = path;
    if (path.isEmpty() || !WholeFile::readText(path, ReadLimit::kDescription, &text, &why, &opened)) {
        if (opened)
            util.AppendColorLog(ui, QStringLiteral(" Error:") + why, colorError);
        ShowOrLog(QMessageBox::Critical, failText);
        return false;
    }
    sysFile = std::make_unique<QBuffer>();
    sysFile->setData(text);
    sysFile->open(QIODevice::ReadOnly | QIODevice::Text);
    ClearRxBuffer();  // what is still held was framed with the file before
    return true;
}

void Velmora::ShowCmdTree(const QList<CmdTreeNode> &tree)
{
    sysFile->close();
    int entries = 0;
    for (const CmdTreeNode &node : tree) {
        entries += node.children.size() + (node.data.isEmpty() ? 0 : 1);
        QTreeWidgetItem *top = Utility::AddTreeItem(ui.treeWidget, node.text, node.data);
        for (const CmdTreeNode &child : node.children) {
            auto *item = new QTreeWidgetItem(top);
            item->setText(0, child.text);
            item->setData(0, Qt::UserRole, child.data);
        }
    }
    if (entries == 0)
        util.AppendColorLog(ui, QStringLiteral("No entries found in %1: nothing was loaded")
                                    .arg(QDir::toNativeSeparators(sysFilePath)),
                            colorError);
    else
        util.AppendLog(ui, QStringLiteral("Load system files successfully!"));
    util.LogSeparator(ui);
}

QStringList Velmora::ReadSysFileRecords()
{
    const QList<SysFile::FileRecord> records = SysFile::ReadFileRecords(*sysFile);
    for (const QString &line : SysFile::OversizeEntries(records, QDir::toNativeSeparators(sysFilePath)))
        util.AppendColorLog(ui, line, colorError);
    QStringList texts;
    for (const SysFile::FileRecord &r : records)
        texts << r.text;
    return texts;
}

void Velmora::LoadSysFile(int index)
{
    if (!OpenChosenSysFile(index, QStringLiteral("Cannot open RF CMD files")))
        return;
    meshCmdFile = sysFileName.contains(QLatin1String("MESH"));
    ui.rfCmdTable->setVisible(!meshCmdFile);
    util.ParseSysFile(*sysFile);
    ShowCmdTree(CmdTree::Build(ReadSysFileRecords(), eventKindList));
}

void Velmora::LoadSysFileByLine(int index)
{
    if (OpenChosenSysFile(index, QStringLiteral("Cannot open RF CMD files")))
        ShowCmdTree(CmdTree::Build(ReadSysFileRecords(), eventKindList));
}

void Velmora::LoadCfgFile(int index)
{
    if (!OpenChosenSysFile(index, QStringLiteral("Cannot open system files")))
        return;
    QStringList lines;
    while (!sysFile->atEnd()) {
        const QByteArray line = sysFile->readLine();
        lines << QString::fromUtf8(line.constData(), line.size());
    }
    ShowCmdTree(CmdTree::BuildLineFormat(lines));
}

void Velmora::OpenSysFile()
{
    // A file dialog would stall the wait of an operation in progress.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("OpenSysFile"), logSink());
    if (!hold)
        return;
    const QString path = ChooseFile(QStringLiteral("*.csv"));
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return;
    // The item just added is the one chosen, also when another file has the same name.
    ui.cfgFileComboBox->addItem(name, path);
    ui.cfgFileComboBox->setCurrentIndex(ui.cfgFileComboBox->count() - 1);
}

void Velmora::NewSysFile() { EditInEditor(QString()); }

void Velmora::EditSysFile()
{
    const QString path = ui.cfgFileComboBox->currentData(Qt::UserRole).toString();
    if (path.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("No command description file is chosen"), colorError);
        return;
    }
    EditInEditor(path);
}
