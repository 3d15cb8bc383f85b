#include "packed/packedglue.h"

#include "app/velmora.h"

namespace packedglue {

namespace {

int notAvailable(Velmora &w, const QString &what)
{
    w.util.AppendColorLog(w.ui, QStringLiteral(" Error:") + what + QStringLiteral(" is not available in this build"),
                          colorError);
    return 1;
}

}  // namespace

PackedGen::Hooks hooks(Velmora &w)
{
    PackedGen::Hooks h;
    // One snapshot of the form for both writers of the generation.
    const Sections::SectionInputs snapshot = w.SectionInputsFromForm();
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
    return notAvailable(w, QStringLiteral("doGenerateBinToHexFile"));
}

int mergeHexo(Velmora &w)
{
    return notAvailable(w, QStringLiteral("MergeHexoFile"));
}

int otaImage(Velmora &w, bool compressed)
{
    return notAvailable(w, compressed ? QStringLiteral("The compressed OTA image") : QStringLiteral("The OTA image"));
}

}  // namespace packedglue
