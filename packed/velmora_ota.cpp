// The window's OTA, bin-to-HEX and HEXO join steps: read the HEX Merge page, hand the
// work to the widget-free code, report.
#include "app/velmora.h"

#include <QMessageBox>
#include <QTextStream>

#include "packed/bin2hex.h"
#include "packed/hexomerge.h"
#include "packed/ota.h"

int Velmora::doGenerateBinToHexFile()
{
    const Bin2Hex::Result r =
        Bin2Hex::convertFile(ui.hexFileLineEdit_4->text().trimmed(), ui.startAddrLineEdit_4->text());
    if (r.inputLength > 0 || r.ok)
        QTextStream(stdout) << "src_file_length = " << r.inputLength << Qt::endl;
    if (!r.ok) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + r.error, colorError);
        return 1;
    }
    ui.appHexFileLineEdit->setText(r.outputPath);
    return 0;
}

int Velmora::MergeHexoFile()
{
    const HexoMerge::Result r = HexoMerge::mergeFiles(ui.hexFileLineEdit_4->text().trimmed(),
                                                      ui.appHexFileLineEdit->text().trimmed());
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
    const QString binPath = ui.hexFileLineEdit_4->text().trimmed();
    const QString appPath = ui.appHexFileLineEdit->text().trimmed();
    const Ota::FileResult r = compressed ? Ota::writeCompressedImage(parts, binPath, appPath)
                                         : Ota::writePlainImage(parts, binPath, appPath);
    if (!r.ok) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + r.error, colorError);
        return 1;
    }
    return 0;
}
