/*
 * Connects the generator to the Velmora window: hooks() packs window calls into callbacks, and the
 * other functions run one page action each. The callbacks hold the window by reference, so it must
 * outlive the Hooks, while the section inputs are copied into them.
 */
#include "packed/packedglue.h"

#include <QFileInfo>

#include "app/velmora.h"

namespace packedglue {

PackedGen::Hooks hooks(Velmora &w, const Sections::SectionInputs &inputs, bool mergeVariant)
{
    PackedGen::Hooks h;
    // One snapshot of the form for both writers of the generation.
    Sections::SectionInputs snapshot = inputs;
    // Index 2 is the third pass. It must be set before the lambda below takes its copy of the
    // snapshot.
    snapshot.bootThirdPassAddress = PackedGen::bootOrderPasses(w.chipVersion, !mergeVariant).value(2);
    h.section = [&w, snapshot](const PackedGen::SectionCall &call) {
        return call.parts ? w.BuildSection(call.writer, *call.parts, snapshot)
                          : w.BuildSectionFromFile(call.writer, call.path, snapshot);
    };
    h.findFreeAppSlot = [&w](int start, int entries) { return quint32(w.FindFreeAppSlot(start, entries)); };
    h.readBootVersion = [&w] { return w.ReadBootVersion(); };
    return h;
}

bool checkInputs(Velmora &w)
{
    return w.CheckHexfInputs();
}

int binToHex(Velmora &w)
{
    return w.doGenerateBinToHexFile();
}

int mergeHexo(Velmora &w)
{
    return w.MergeHexoFile();
}

// The OTA images list the application in its 16 KB-block form, encrypted when the key
// type asks for it.
int otaImage(Velmora &w, bool compressed)
{
    QString app = w.ui.appHexFileLineEdit->text();
    if (QFileInfo(app).suffix().toLower() == QLatin1String("ihex"))
        app = w.changeIhexToHexFile(app);
    const QString blocks = app.isEmpty() ? QString() : w.doGenerateHex16File(app);
    // Stays false when an empty path skips the load, so a failed conversion ends in the same error
    // as a failed load.
    bool loaded = false;
    const HexPackList parts = blocks.isEmpty() ? HexPackList() : w.LoadAppHexPackList(blocks, &loaded);
    if (!loaded) {
        w.util.AppendColorLog(w.ui, QStringLiteral(" Error:The application image could not be loaded"), colorError);
        return 1;
    }
    return w.doGenerateOtaImage(parts, compressed);
}

}  // namespace packedglue
