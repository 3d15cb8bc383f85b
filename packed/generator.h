// The packed image generator's core: from a snapshot of the HEX Merge page and the
// loaded application image it picks the parts of the family's address windows, asks the
// section writers for the table blocks, writes the ".hexf"/".hexo" records, checks the
// layout, adds binary resources and XIP parts, ends the image, merges a boot loader and
// stamps the name with the CRC-32. Widget-free: the window takes the snapshot, runs the
// front, key and loading phases and supplies what only it can do as hooks.
//
// Invariant: the section table of an image describes the data as written. Wherever the
// data would land elsewhere than the table says (a part in no address window, a part in
// two, boot parts moved after their table was made, a group over an earlier one), the
// build fails with a message instead of producing an image the chip cannot boot. Every
// record (tables, keys, boot, application, resources, XIP parts) must land in a region of
// the model it is built for (flash/chipmap.h, the flash no larger than the chip reported),
// and groups are compared where they land: 0x00003000 and 0x11003000 are one byte.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "app/chiptable.h"
#include "app/logsink.h"
#include "image/hexpack.h"
#include "packed/sections.h"

class OutputSet;

namespace PackedGen {

enum class Variant {
    Merge,          // the HexF button and the console: CRC-stamped name, boot-loader merge
    WriteSequence,  // built just before the write sequence sends it: plain name
};

// Types of the resource rows, by combo index (row 0 offers all six, rows 1-4 the first two).
enum ResourceType { ResRes = 0, ResNone = 1, ResXip = 2, ResOta = 3, ResOtac = 4, ResHexo = 5 };

struct ResourceRow {
    int type = ResNone;
    QString path;
    QString addr;  // FLA_ADDR, hexadecimal text
};

// The items of the OTA layout box, by index.
enum BankIndex {
    BankSingleHasFct = 0,
    BankSingleNoFct = 1,
    BankDualHasFct = 2,
    BankDualNoFct = 3,
    BankNoOta = 4,
    BankSlbOta = 5,
    BankTovra = 6,
};

// Items of the key type box, by index (the same as EncKeyType of image/imageencrypt.h).
enum KeyTypeIndex { KeyEncIv = 0, KeyChipId = 1, KeyNone = 2, KeySecMic = 3, KeyCrcChk = 4 };

// Everything one generation reads, taken once when it starts.
struct Inputs {
    Variant variant = Variant::Merge;
    int chip = Chip::Qmx3802;     // chipVersion
    QStringList modelNames;       // chipVersionList
    int bank = BankNoOta;         // BankBox index
    bool ota = false;             // BankBox text is not "No OTA"
    bool otp = false;             // the OTP box
    bool oapApp = false;          // application row type "OAP"
    int keyType = KeyNone;
    QString appPath;
    QString bootPath;
    QString flaAddr;              // FLA_ADDR of the single-image tab, hex
    QString appAddr;              // APP_ADDR, hex, "" or "NULL"
    QString batchPath;            // the CSV value pack
    std::array<ResourceRow, 5> rows;
    bool portOpen = false;
    bool bootLoaderMerge = false; // settings "boot_loader" is 2 (merge generator only)
    quint64 flashSize = 0;        // as the chip reported it; 0 unknown (no chip asked)

    // Made by the earlier phases.
    HexPackList appImage;         // the application image (plain or encrypted parts)
    QString ivBlockText;
    QString secKeyText;
    QString otpKeyText;
};

// One section writer run: the writer of the plan (packed/sections.h) on an image file or
// on one of the generator's own part lists (which list writers may reorder).
struct SectionCall {
    Sections::Writer writer = Sections::Writer::None;
    QString path;
    HexPackList *parts = nullptr;
};

struct Hooks {
    std::function<Sections::SectionResult(const SectionCall &)> section;
    // The boot image through its encryption (Velmora::LoadBootHexPackList); empty on failure.
    std::function<HexPackList(const QString &bootPath)> loadBootEncrypted;
    // ".ihex" -> ".hex" and the block copies; each returns the written path or "".
    std::function<QString(const QString &)> ihexToHex;
    std::function<QString(const QString &)> hex16Copy;
    std::function<QString(const QString &)> hex4Copy;
    // Device questions: the address of the first of `entries` free image-table entries
    // from startEntry on (0: none or no answer), and the boot loader's version ("fail").
    std::function<quint32(int startEntry, int entries)> findFreeAppSlot;
    std::function<QString()> readBootVersion;
    // Completion: asks for the boot-loader ".hexf" ("" when cancelled); forgets the
    // merge setting after a failed choice.
    std::function<QString()> chooseBootLoader;
    std::function<void()> forgetBootLoaderMerge;
    // A critical message box in window mode, a line in console mode.
    std::function<void(const QString &)> message;
    // The set of files the whole build writes (its copies and encrypted images staged in
    // it already): the image and its "_merge" file join it, and take their names when its
    // owner commits it. Without one the generation commits its own outputs together.
    OutputSet *outputs = nullptr;
};

struct Result {
    int status = 1;             // 0 written (staged in Hooks::outputs, when given), 1 failed
    QString outputPath;         // as written (CRC-stamped for the merge generator)
    QString mergePath;          // the "_merge" file, when one was written
    bool reachedEnd = false;    // the end record was written (the key fields are then disabled)
    bool appAddrChanged = false;
    QString appAddr;            // the APP_ADDR field's new text ("8000", "NULL")
};

Result generate(const Inputs &in, const Hooks &hooks, LogSink &log);

// ---- the front phase's rules ---------------------------------------------------------

// FLA_ADDR the front phase writes into both flash address fields, and whether the
// family also ticks LW and OTP first (QMX3830/3833) or LW only (QMX3836 family).
struct FrontFields {
    QString flaAddr;
    bool tickLowWrite = false;
    bool tickOtp = false;
};
FrontFields frontFields(int chip, bool ota, bool otp);
// Whether an OTA build takes the boot image through its encryption (loadBootEncrypted):
// the SEC_MIC table of the QMX3820/3822 covers its MICs; the QMX3836 family's ".ihex".
bool bootIsEncrypted(int chip, int keyType, const QString &bootPath);
// RUN_ADDR: "1FFF4000" for the QMX3802, "1FFF4800" for every other chip.
QString runAddressFor(int chip);

// The path the application is loaded from: ".ihex" converted, and in OTA modes cut into
// 16 KB blocks (always after a conversion; for QMX3820/3822/3860 also a plain ".hex").
enum class AppForm { AsIs, Converted, Hex16, ConvertedHex16 };
AppForm applicationForm(const QString &appPath, int chip, bool ota);

// ---- pieces, exposed for the window and the tests ----------------------------------

// The addresses the boot-ordering passes move to positions 0, 1 and 2 of the boot parts
// (an empty text: no such pass).
QStringList bootOrderPasses(int chip, bool writeSequence);
// Each pass walks the list and swaps every part whose address text equals its address
// into its position (a position the list does not have is left alone).
void applyBootOrder(HexPackList &list, const QStringList &passes);

// A file of the build whose parts a section table describes one by one, counted before
// any of its parts is loaded, encrypted or logged: the table writer's refusal when the
// file gives more parts than the table holds ("<writer>: <n> parts, but the section table
// holds 33 entries at most"), else empty. appFile and bootFile are the files the build
// reads (an ".ihex" counted as its conversion reads); an unreadable one is left to the
// build, which names it.
QString tablePartsRefusal(int chip, bool ota, int keyType, Sections::AppKind app, const QString &appFile,
                          const QString &bootFile);

// A part lies in the window (lo, hi) when lo < address < hi, the address read as a signed
// 32-bit number (0x80000000 and above, or not hex, read as 0). Copies in input order;
// each taken part is logged "[hexPack]: <addr> <size>" when log is given, the first
// BoundedLines::kShown of them, then "[hexPack]: <n> more parts not shown".
HexPackList partsInWindow(const HexPackList &parts, qint64 lo, qint64 hi, LogSink *log);

// Whether [s, e) overlaps an entry [a, b) of the list; the first overlap is logged.
struct Range {
    quint32 start = 0;
    quint32 end = 0;
};
bool reportOverlap(const QList<Range> &list, const Range &candidate, LogSink &log);

// ">>    BOOT========0x00002100------0x00002140========\n"
QString mapLine(const QString &label, const Range &r);

// dir/base_model.hexf|.hexo and the "_merge" name beside it.
QString outputPath(const Inputs &in);
QString mergePath(const Inputs &in);
// The names of a merge build of the application at appPath for the models, as ".hexf"
// and ".hexo" (the chip and the OTP choice pick one when it runs): the "_merge" forms it
// writes as they stand, and the image's name before its CRC-32 goes in (it writes the
// image only under crcStampedPath of that name).
struct OutputNames {
    QStringList merge;
    QStringList unstamped;
};
OutputNames possibleOutputs(const QString &appPath, const QStringList &modelNames);
// folder/name_XXXXXXXX.suffix: the file's CRC-32 as 8 upper-case digits before its last suffix.
QString crcStampedPath(const QString &path, quint32 crc);

// Text of a boot loader followed by an image, as the merge files hold them: carriage
// returns dropped, a line end after the boot loader's last line.
QByteArray joinedMergeText(const QByteArray &bootLoader, const QByteArray &image);

// A boot loader or image a merge joins, read whole through the HEX reader: what it
// refuses (no HEX text, a file cut short, one of no data) is no part of a merge file.
struct MergeInput {
    enum Status { Unopened, Refused, Read };
    Status status = Unopened;  // Unopened: no file name, or none that opens
    QByteArray text;           // the file's bytes, when Read
    QString error;             // the reader's refusal, naming the file
};
MergeInput readMergeInput(const QString &path);

}  // namespace PackedGen
