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

PackedGen::Hooks hooks(Velmora &)
{
    PackedGen::Hooks h;
    h.section = [](const PackedGen::SectionCall &call) {
        PackedGen::SectionText t;
        t.ok = false;
        t.error = QStringLiteral(" Error:") + PackedGen::sectionName(call.section)
            + QStringLiteral(" is not available in this build");
        return t;
    };
    h.findFreeAppSlot = [](int) { return quint32(0); };
    h.readBootVersion = [] { return QStringLiteral("fail"); };
    return h;
}

bool checkInputs(Velmora &w)
{
    return notAvailable(w, QStringLiteral("CheckHexfInputs")) == 0;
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
