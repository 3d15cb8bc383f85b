// The window's OTA, bin-to-HEX and HEXO join steps: read the HEX Merge page, hand the
// work to the widget-free code, report.
#include "app/velmora.h"

#include <QMessageBox>
#include <QTextStream>

#include "app/filenames.h"
#include "packed/bin2hex.h"
#include "packed/generator.h"
#include "packed/hexomerge.h"
#include "packed/ota.h"

QStringList Velmora::BuildInputFiles() const
{
    QStringList files{ui.bootHexFileLineEdit->text(), ui.appHexFileLineEdit->text()};
    for (const QLineEdit *row : {ui.hexFileLineEdit_4, ui.hexFileLineEdit_9, ui.hexFileLineEdit_10,
                                 ui.hexFileLineEdit_11, ui.hexFileLineEdit_12})
        files << row->text();
    // Trimming comes before the removal below, so a field holding only spaces becomes empty and is
    // dropped too.
    for (QString &f : files)
        f = f.trimmed();
    files.removeAll(QString());
    return files;
}

QStringList Velmora::BinToHexInputs() const
{
    // The conversion becomes the application: the field may name what an earlier
    // conversion wrote, but a file of the user's is never replaced.
    QStringList inputs = BuildInputFiles();
    const QString app = ui.appHexFileLineEdit->text().trimmed();
    // Only a file recorded by doGenerateBinToHexFile is taken off the list. removeAll compares
    // text, which works because both sides are trimmed.
    if (!FileNames::firstSameFile(app, binToHexOutputs).isEmpty())
        inputs.removeAll(app);
    return inputs;
}

int Velmora::doGenerateBinToHexFile()
{
    const Bin2Hex::Result r = Bin2Hex::convertFile(ui.hexFileLineEdit_4->text().trimmed(),
                                                   ui.startAddrLineEdit_4->text(), BinToHexInputs(), buildOutputs);
    // A failed conversion still prints its length if it had read some input; the line goes to
    // standard output, not to the window's log.
    if (r.inputLength > 0 || r.ok)
        QTextStream(stdout) << "src_file_length = " << r.inputLength << Qt::endl;
    if (!r.ok) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + r.error, colorError);
        return 1;
    }
    // Remembering the path lets BinToHexInputs accept this file as replaceable in the next
    // conversion; the test keeps a repeated conversion from adding it twice.
    if (FileNames::firstSameFile(r.outputPath, binToHexOutputs).isEmpty())
        binToHexOutputs << r.outputPath;
    // Later steps read the application from this field, so they pick up the converted file.
    // RunPackedGenerator puts the old text back if the build fails.
    ui.appHexFileLineEdit->setText(r.outputPath);
    return 0;
}

// Joins the row 1 file with the application file. A failure is shown in a message box instead of
// the log, and the return value of 1 makes the build fail.
int Velmora::MergeHexoFile()
{
    const HexoMerge::Result r = HexoMerge::mergeFiles(ui.hexFileLineEdit_4->text().trimmed(),
                                                      ui.appHexFileLineEdit->text().trimmed(), buildOutputs);
    if (!r.ok) {
        util.ShowMessage(QMessageBox::Critical, r.error);
        return 1;
    }
    util.AppendColorLog(ui, QStringLiteral("merge file: ") + r.outputPath + QStringLiteral(" succeed!"),
                        colorSuccess);
    return 0;
}

int Velmora::doGenerateOtaImage(const HexPackList &parts, bool compressed)
{
    Ota::Sources src;
    src.binPath = ui.hexFileLineEdit_4->text().trimmed();
    src.appPath = ui.appHexFileLineEdit->text().trimmed();
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    // LoadAppHexPackList uses the same two key types to choose the plain image over the encrypted
    // copy, so a new unencrypted key type must be added in both places.
    src.encryptedParts = keyType != PackedGen::KeyNone && keyType != PackedGen::KeyCrcChk;
    src.inputs = BuildInputFiles();
    src.outputs = buildOutputs;
    // Both writers take the same parts and sources, so the flag selects nothing but the image
    // form.
    const Ota::FileResult r = compressed ? Ota::writeCompressedImage(parts, src) : Ota::writePlainImage(parts, src);
    if (!r.ok) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + r.error, colorError);
        return 1;
    }
    return 0;
}
