// Section writers of packed images (".hexf", ".hexo"): the tables that describe the boot
// and application parts of an image ("Boot 1st" and "Boot 2nd" blocks) per chip family,
// plain, with CRC-16 check words or with CCM MICs. They carry no part data; the packed
// image generator writes the parts' bytes itself.
//
// Every writer takes its inputs explicitly (a part list and one snapshot of the form,
// keys and flags) and returns its section text or the reason it refuses. The text is hex
// digits, two a byte; 32-bit words are eight digits in little-endian byte order.
//
// One table (plan()) says which writer serves which chip family, OTA mode, key type and
// application kind, and what it is to be given.
#pragma once

#include <QString>
#include <QStringList>

#include "app/chiptable.h"
#include "image/hexpack.h"
#include "image/imageencrypt.h"

namespace Sections {

// ---- chip families ------------------------------------------------------------------

// The chip models and families of the chip table (app/chiptable.h), as the writers name them.
using ChipModel = Chip::Model;
using Chip::Qmx3802;
using Chip::Qmx3812;
using Chip::Qmx3820;
using Chip::Qmx3822;
using Chip::Qmx3856;
using Chip::Qmx3830;
using Chip::Qmx3860;
using Chip::Qmx3833;
using Chip::Qmx3836;
using Chip::Qmx3835;
using Chip::Qmx3810;
using Chip::Qmx3800;
using Family = Chip::Family;
using Chip::familyOf;

// ---- form values the writers read -------------------------------------------------

// Items of the packed-image mode box (BankBox), by index.
enum class PackedMode {
    SingleHasFct = 0,
    SingleNoFct = 1,
    DualHasFct = 2,
    DualNoFct = 3,
    NoOta = 4,
    SlbOta = 5,
    Tovra = 6,
};
extern const QString kNoOtaText;  // "No OTA"

// One snapshot of everything a generation's writers read. The generator takes it once
// (Velmora::SectionInputsFromForm) and hands the same snapshot to both writers, so a
// window event that runs while a line is logged cannot change one writer's view.
struct SectionInputs {
    int chipVersion = Qmx3820;
    int modeIndex = int(PackedMode::NoOta);  // BankBox index
    QString modeText = kNoOtaText;           // BankBox text: "No OTA" or an OTA mode
    int keyType = int(EncKeyType::None);     // encKeyTypeCombBox index
    bool otpSelected = false;                // otpSelCheckBox
    QString flaAddrText;                     // startAddrLineEdit (FLA_ADDR)
    QString appAddrText;                     // APPAddrLineEdit (APP_ADDR)
    QString runAddrText;                     // baseAddrLineEdit (RUN_ADDR), as typed
    bool partFlag0 = false;                  // authentication
    bool partFlag1 = false;                  // image security
    // The address text the generator's third boot-ordering pass moves to position 2 for
    // the QMX3820 family in OTA modes: "1fff4800" in the write-sequence generator, none
    // (empty) in the merge generator. The SEC_MIC boot table is laid out in that order.
    QString bootThirdPassAddress;
    KeyInputs keys;                          // key settings, IV field, loaded pack keys

    bool ota() const { return modeText != kNoOtaText; }
    bool tovra() const { return modeIndex == int(PackedMode::Tovra); }
    EncKeyType key() const { return EncKeyType(keyType); }
};

// ---- results --------------------------------------------------------------------

struct SectionResult {
    bool ok = false;
    QString text;          // the section text (hex digits); empty when refused
    QString error;         // why the writer refused (ok false)
    QStringList warnings;  // lines for the log in the error colour; the text stands
    int flashPartCount = -1;  // the writer's count of window parts as it left it; -1: none kept

    static SectionResult refused(const QString &why)
    {
        SectionResult r;
        r.error = why;
        return r;
    }
};

// ---- the writers ------------------------------------------------------------------

enum class Writer {
    None,
    SegmentTable,      // QMX3802 family; QMX3856/3860 in OTA modes (first text)
    SegmentList,       // QMX3802/3856/3860 families in OTA modes (second text)
    FlashWindowTable,  // QMX3836 family (first text)
    SegmentData,       // QMX3836 family in OTA modes (second text)
    SectionsOta,       // QMX3820 family, OTA modes, key type other than SEC_MIC
    SectionsFlash,     // QMX3820 family, "No OTA", key type other than SEC_MIC
    SectionsFlash100,  // QMX3860, "No OTA"
    SectionsCcm,       // QMX3830 family
    SectionsOap2,      // QMX3830 family, OAP application images
    SectionsSecMic,    // QMX3820 family, key type SEC_MIC (first text)
    SectionsBlockEnc,  // QMX3856, "No OTA"
    SectionsHex16,     // QMX3820 family, OTA modes (second text)
};
// The window method's name ("BuildSectionsOta", ...), for log lines.
QString writerName(Writer w);

// What the generator hands a writer. Paths are read into part lists by the caller.
enum class Source {
    None,
    BootFile,        // the boot image file (".ihex" converted to ".hex")
    AppFile,         // the application image file (".ihex" converted)
    AppHex16File,    // the application in 16 KB blocks: a ".hex16"/".ihex16" path as it
                     // stands, any other after the 16 KB split of the converted path
    AppHex4File,     // a ".hex16"/".ihex16" path as it stands, any other after the 4 KB split
    AppWindowParts,  // the application parts the generator selected by address window
};

struct WriterCall {
    Writer writer = Writer::None;
    Source source = Source::None;
};

// The two section texts of a generation; a second writer only in OTA modes.
struct SectionPlan {
    WriterCall first;
    WriterCall second;
};

// Kind of application image, as the QMX3830 family rows tell them apart.
enum class AppKind {
    Hex,      // any suffix other than "ihex"
    IhexApp,  // ".ihex" and the row type "APP"
    IhexOap,  // ".ihex" and the row type "OAP"
};
// The kind of an application path (suffix compared without regard to case) and row type.
AppKind appKind(const QString &appPath, bool oapRow);

// The writers for a chip model, mode, key type and application kind. A chip model
// outside the families gives no writer.
SectionPlan plan(int chipVersion, bool ota, int keyType, AppKind app);

// The most parts a writer's table describes, or 0 when it describes any number: the
// writer refuses a list of more, and a build judges the count of the file such a table
// describes before it loads, encrypts or logs any part of it.
int partLimit(Writer w, int keyType);

// Runs one writer. The two writers that take the generator's own list (SegmentTable,
// SectionsOta) leave `parts` in their new order, the order in which the generator writes
// the parts' data; the others read their list from a file of their own and leave it as
// it came.
SectionResult build(Writer w, HexPackList &parts, const SectionInputs &in);

// The individual writers (build() dispatches to these).
SectionResult buildSegmentTable(HexPackList &parts, const SectionInputs &in);
SectionResult buildSegmentList(const HexPackList &parts, const SectionInputs &in);
SectionResult buildFlashWindowTable(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSegmentData(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsOta(HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsFlash(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsFlash100(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsCcm(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsOap2(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsSecMic(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsBlockEnc(const HexPackList &parts, const SectionInputs &in);
SectionResult buildSectionsHex16(const HexPackList &parts, const SectionInputs &in);

// ---- the HEX Merge input check ----------------------------------------------------

// True when the rows name the images the mode needs: exactly one "BOOT" row (OTA modes
// only) and one "APP"/"OAP" row among the seven row types, and the boot (OTA modes) and
// application paths name existing files (folders do not count).
bool checkHexfInputs(bool ota, const QStringList &rowTypes, const QString &bootPath,
                     const QString &appPath);

}  // namespace Sections
