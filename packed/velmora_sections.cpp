// The window's section writers: read the form once into a snapshot, read the HEX file,
// run the writer of packed/sections.h, log its warnings. The two QMX3830/3833 table
// queries read words through the boot loader's register read.
#include "app/velmora.h"

#include "image/intelhex.h"
#include "packed/appslots.h"

using Sections::SectionInputs;
using Sections::SectionResult;
using Sections::Writer;

// Copies the form into one value, so writers given the same copy work from the same settings even
// if a field is edited meanwhile. The three address fields go in as typed, with no trimming or hex
// check here.
SectionInputs Velmora::SectionInputsFromForm()
{
    SectionInputs in;
    in.chipVersion = chipVersion;
    in.modeIndex = ui.BankBox->currentIndex();
    in.modeText = ui.BankBox->currentText();
    in.keyType = ui.encKeyTypeCombBox->currentIndex();
    in.otpSelected = ui.otpSelCheckBox->isChecked();
    in.flaAddrText = ui.startAddrLineEdit->text();
    in.appAddrText = ui.APPAddrLineEdit->text();
    in.runAddrText = ui.baseAddrLineEdit->text();
    in.partFlag0 = partFlag0;
    in.partFlag1 = partFlag1;
    // The keys come from a fresh KeySettings::load() at each call, not from the form's widgets.
    in.keys = CryptoKeyInputs(KeySettings::load());
    return in;
}

// Warnings and the part count are taken over without asking whether the writer succeeded, so a
// refused result still gets its warnings logged. Judging the result is left to the caller.
SectionResult Velmora::BuildSection(Writer writer, HexPackList &parts, const SectionInputs &in)
{
    SectionResult r = Sections::build(writer, parts, in);
    for (const QString &line : r.warnings)
        logSink().error(line);
    // A negative count leaves the window's earlier value standing; 0 is stored like any other
    // count.
    if (r.flashPartCount >= 0)
        flashPartCount = r.flashPartCount;
    return r;
}

SectionResult Velmora::BuildSectionFromFile(Writer writer, const QString &hexPath, const SectionInputs &in)
{
    HexReadResult read = readHexFile(BuildReadPath(hexPath));
    // A failed read ends here: no writer runs, nothing is logged and flashPartCount stays as it
    // was. The two-argument arg() fills both places in one pass, so a "%1" inside the read error
    // is not replaced again.
    if (!read.ok())
        return SectionResult::refused(QStringLiteral(" Error:%1: %2").arg(Sections::writerName(writer), read.error));
    return BuildSection(writer, read.parts, in);
}

// This writer and the next two work on a list the caller already holds, so they cannot be refused
// for an unreadable file.
SectionResult Velmora::BuildSegmentTable(HexPackList &parts, const SectionInputs &in)
{
    return BuildSection(Writer::SegmentTable, parts, in);
}

SectionResult Velmora::BuildSegmentList(HexPackList &parts, const SectionInputs &in)
{
    return BuildSection(Writer::SegmentList, parts, in);
}

SectionResult Velmora::BuildSectionsOta(HexPackList &parts, const SectionInputs &in)
{
    return BuildSection(Writer::SectionsOta, parts, in);
}

// From here on the section methods take a path. The file is read again at each call, and the parts
// list lives only as long as that call.
SectionResult Velmora::BuildFlashWindowTable(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::FlashWindowTable, hexPath, in);
}

SectionResult Velmora::BuildSegmentData(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SegmentData, hexPath, in);
}

SectionResult Velmora::BuildSectionsFlash(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsFlash, hexPath, in);
}

SectionResult Velmora::BuildSectionsFlash100(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsFlash100, hexPath, in);
}

SectionResult Velmora::BuildSectionsCcm(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsCcm, hexPath, in);
}

SectionResult Velmora::BuildSectionsOap2(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsOap2, hexPath, in);
}

SectionResult Velmora::BuildSectionsSecMic(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsSecMic, hexPath, in);
}

SectionResult Velmora::BuildSectionsBlockEnc(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsBlockEnc, hexPath, in);
}

SectionResult Velmora::BuildSectionsHex16(const QString &hexPath, const SectionInputs &in)
{
    return BuildSectionFromFile(Writer::SectionsHex16, hexPath, in);
}

bool Velmora::CheckHexfInputs()
{
    const QStringList types = {ui.bootHexTypeBox->currentText(), ui.appHexTypeBox->currentText(),
                               ui.hexTypeBox_4->currentText(),   ui.hexTypeBox_9->currentText(),
                               ui.hexTypeBox_10->currentText(),  ui.hexTypeBox_11->currentText(),
                               ui.hexTypeBox_12->currentText()};
    // Any text other than kNoOtaText counts as OTA, so a mode added to the box is checked as OTA
    // without a change here.
    const bool ota = ui.BankBox->currentText() != Sections::kNoOtaText;
    // A conversion the build staged is there for the build.
    return Sections::checkHexfInputs(ota, types, BuildReadPath(ui.bootHexFileLineEdit->text()),
                                     BuildReadPath(ui.appHexFileLineEdit->text()));
}

namespace {

// Turns ReadRegister's status into a yes or no: 0 becomes true, any other code false. The reader
// holds the window by reference and must not outlive it.
AppSlots::WordReader windowReader(Velmora &w)
{
    return [&w](quint32 address, QString *text) { return w.ReadRegister(address, *text) == 0; };
}

}  // namespace

int Velmora::FindFreeAppSlot(int start, int entriesNeeded)
{
    return int(AppSlots::findFreeAppSlot(start, entriesNeeded, windowReader(*this)));
}

// A missing version comes back as the text "fail", not as an empty string, so a caller has to
// compare with that text.
QString Velmora::ReadBootVersion()
{
    return AppSlots::readBootVersion(windowReader(*this)).value_or(QStringLiteral("fail"));
}
