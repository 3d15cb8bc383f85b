// The main window's HEX image slots: summaries of plain and packed images, the .ihex
// conversion and the 16 KB / 4 KB block forms. The work itself is in image/.
#include <QFileInfo>
#include <QMessageBox>

#include "app/filenames.h"
#include "app/outputset.h"
#include "app/velmora.h"
#include "image/hexsummary.h"
#include "image/hexvariants.h"

namespace {
const QString kEmptyPath = QStringLiteral("filePath is empty");
}

// Reads a HEX image for the window: an ".ihex" file is converted first, in memory. *ok is
// false when the file could not be converted or read (the user has been told).
static HexPackList readImageForWindow(Velmora &w, const QString &filePath, bool *ok)
{
    if (QFileInfo(filePath).suffix().compare(QLatin1String("ihex"), Qt::CaseInsensitive) != 0)
        return w.util.ReadHexFile(filePath, ok);
    const HexReadResult r = HexVariants::readIhexFile(filePath);
    *ok = r.ok();
    if (!r.ok())
        w.util.ShowMessage(QMessageBox::Critical, r.error);
    return r.parts;
}

QString Velmora::GetHexPackList(QString filePath)
{
    if (filePath.isEmpty())
        return kEmptyPath;
    bool ok = false;
    const HexPackList parts = readImageForWindow(*this, filePath, &ok);
    const HexSummary::PlainImage s = HexSummary::plainImageSummary(
        parts, ui.baseAddrLineEdit->text(), ui.startAddrLineEdit->text().toUInt(nullptr, 16),
        QFileInfo(filePath).lastModified());
    hexPackList = s.parts;
    if (!parts.isEmpty() && !s.mainFound)
        ui.hexParser->setText(s.text);
    return s.text;
}

QString Velmora::GetHexFlashPack(QString filePath)
{
    if (filePath.isEmpty())
        return kEmptyPath;
    bool ok = false;  // a refused file has been reported; its summary says the list is empty
    hexPackList = readImageForWindow(*this, filePath, &ok);
    return HexSummary::flashImageSummary(hexPackList, QFileInfo(filePath).lastModified());
}

QString Velmora::changeIhexToHexFile(QString filePath)
{
    QString error;
    const QString out = HexVariants::convertIhexFile(filePath, &error);
    if (out.isEmpty())
        util.ShowMessage(QMessageBox::Critical, error);
    return out;
}

// Cuts the image at inputPath into blocks and writes them to outputPath; false when the
// image cannot be read or the output cannot be written (the user has been told).
bool Velmora::WriteBlockForm(const QString &inputPath, const QString &outputPath, quint32 blockSize)
{
    if (outputPath.isEmpty())
        return false;
    // Within a build the copy may replace none of the build's files, its own input the least.
    const QString writer = QStringLiteral("The block form");
    QString refusal = FileNames::replacedInput(outputPath, {inputPath}, writer);
    if (refusal.isEmpty() && buildOutputs)
        refusal = buildOutputs->refusal(outputPath, writer);
    if (!refusal.isEmpty()) {
        logSink().error(QStringLiteral(" Error:") + refusal);
        return false;
    }
    bool ok = false;
    const HexPackList parts = readImageForWindow(*this, BuildReadPath(inputPath), &ok);
    if (!ok)
        return false;
    QString error;
    if (!OutputSet::write(buildOutputs, outputPath, HexVariants::blockSplitText(parts, blockSize),
                          WholeFile::Access::Default, writer, &error)) {
        util.ShowMessage(QMessageBox::Critical, error);
        return false;
    }
    return true;
}

QString Velmora::GenerateBlockFile(const QString &inputPath, int form)
{
    const auto f = HexVariants::BlockForm(form);
    const QString out = HexVariants::blockOutputPath(inputPath, f, chipVersion, chipVersionList);
    return WriteBlockForm(inputPath, out, HexVariants::blockSize(f)) ? out : QString();
}

QString Velmora::doGenerateHex16File(QString appFilePath)
{
    return GenerateBlockFile(appFilePath, int(HexVariants::BlockForm::Hex16Slot));
}

QString Velmora::doGenerateHex4File(QString appFilePath)
{
    return GenerateBlockFile(appFilePath, int(HexVariants::BlockForm::Hex4Slot));
}

void Velmora::GenerateBlockFileFromForm(int form, const QString &label)
{
    const QString input = ui.appHexFileLineEdit->text();
    if (input.isEmpty()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("The HEX file is not valid!"));
        return;
    }
    // The chip, when one is connected, names the model; without an answer the current
    // one stays, so the query's result is not needed here.
    waitingReply = true;
    CheckChipVersion();
    waitingReply = false;
    const QString out = GenerateBlockFile(input, form);
    if (out.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("[%1 File Generation] Fail: %2 !!!").arg(label, input),
                            colorError);
        return;
    }
    util.AppendColorLog(ui, QStringLiteral("[%1 File Generation] Success: %2 !!!").arg(label, out),
                        colorSuccess);
}

void Velmora::GenerateHex16File()
{
    GenerateBlockFileFromForm(int(HexVariants::BlockForm::Hex16Button), QStringLiteral("Hex16"));
}

void Velmora::GenerateHex4File()
{
    GenerateBlockFileFromForm(int(HexVariants::BlockForm::Hex4Button), QStringLiteral("Hex4"));
}
