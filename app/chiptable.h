// The chip models the tool knows: one row per model, with its name, its family and every
// trait the flash, link and image code asks about. A model is an index (chipVersion, the
// order of chipVersionList). An index without a row (no chip found yet, a value from
// elsewhere) is no model: every trait is off, it has no name and its family is Unknown,
// so such an index is never taken for a guessed chip.
//
// A new model is a new row; code asks traits, never indexes.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Chip {

enum Model : int {
    Qmx3802 = 0,
    Qmx3812 = 1,
    Qmx3820 = 2,
    Qmx3822 = 3,
    Qmx3856 = 4,
    Qmx3830 = 5,
    Qmx3860 = 6,
    Qmx3833 = 7,
    Qmx3836 = 8,
    Qmx3835 = 9,
    Qmx3810 = 10,
    Qmx3800 = 11,
};
constexpr int kModelCount = 12;

// The families, each with its own packed-image layouts and key files.
enum class Family {
    Qmx3802,  // QMX3802, QMX3812: segment tables
    Qmx3820,  // QMX3820, QMX3822: flash window at 0x11000000
    Qmx3856,  // QMX3856: block-encrypted table without OTA
    Qmx3830,  // QMX3830, QMX3833: no flash, CCM tables at 0x1FFF8020
    Qmx3860,  // QMX3860: flash window at 0x10000000
    Qmx3836,  // QMX3836, QMX3835, QMX3810, QMX3800: low and high address windows
    Unknown,
};

// How the chip holds a program in OTP.
enum class Otp {
    None,     // flash only
    Only,     // no flash: the program lives in OTP, set up ("subwr 1fffc008") before a write
    Chosen,   // flash, or OTP when the OTP box is ticked: then set up as above
    SixVolt,  // flash, or OTP when chosen; the OTP window (0x20000-0x21FFF) takes writes
              // only under the 6 V supply the tool switches through the RTS line
};

// Whether the boot loader itself must be told to switch the 6 V OTP supply ("otp6v").
enum class Otp6vCommand {
    Never,
    WhenMarked,  // only a chip whose "rdrev+" answer carries the 6 V mark; without the
                 // mark it is put into OTP mode ("otpmd 6 0 1 1") at the handshake
    Always,
};

// Where a MAC written to flash goes (a MAC for OTP goes to 1fff80c0/1fff80c4).
enum class MacWords {
    FlashOffset,  // flash offset 4000/4004
    OtpWindow,    // 200c0/200c4
    FlashWindow,  // the flash window's 11004000/11004004
};

// A span of the address space: its first address and its bytes (0 bytes: none).
struct Window {
    quint32 base;
    quint32 size;
};

struct Row {
    Model model;
    const char *name;  // the built-in name (chipVersionList's default entry)
    Family family;
    Otp otp;
    // The boot loader answers "rdrev+" (the oldest refuses it) and writes flash words
    // with "wrrsd" (the oldest with "write").
    bool answersRdrev;
    // The flash sectors the image table's writer aligns its blocks to.
    quint32 flashBlock;
    // Flash starts at 0x3000 and the run address is fixed (1fff1838).
    bool lowFlashStart;
    // The flash needs its set-up commands before a write.
    bool flashSetup;
    // The flash's status register protects it: it is unlocked before a write.
    bool flashStatusUnlock;
    // Its clock runs at 48 MHz ("clock48 ") before the boot loader can talk at 1 or
    // 1.5 Mbaud.
    bool clock48AtFastRates;
    // The boot loader takes a command line only when a line feed ends it.
    bool lineFeed;
    // Flash records carry their whole address (no cut to a 24-bit flash offset).
    bool wholeFlashAddress;
    // Every written record is read back ("mdump") and its CRC compared.
    bool readBackAfterWrite;
    // The DMA clock gate is opened before a flash write.
    bool dmaClockGate;
    // Block headers carry " 1" when the IV choice is CRC_CHK.
    bool crcCheckFlag;
    // A plain ".hex" image is written (at 0x9000) and runs at this address; null: refused.
    const char *plainHexRunAddr;
    // The boot loader takes the FCT-mode switch ("write11002800 0 ").
    bool fctSwitch;
    // The HEX Merge write with fct_mode 2 sends the FCT-mode switch first.
    bool fctSwitchOnMerge;
    // Keys sit in efuse blocks the tool can read, report and check.
    bool efuseKeys;
    // The boot ROM checks image security (sec keys, authentication and security flags).
    bool securedImages;
    // The HEX tab's block-copy buttons name their copies after this model (others after
    // QMX3802).
    bool namesButtonBlockCopies;
    Otp6vCommand otp6vCommand;
    MacWords macWords;
    // Split sizes a new settings file gets (UartrunSplit, HexwriteSplit); empty for none.
    // A repair fills a model's missing split keys with its HexwriteSplit default.
    const char *newUartrunSplit;
    const char *newHexwriteSplit;
    // Where the boot loader maps the flash for its word writes and reads (0: no flash;
    // the flash's offsets from 0 name it as well), and the window the model's images run
    // it from when that is another one (0: none). The flash's size is what the chip
    // reports when it is identified.
    quint32 flashWindow;
    quint32 imageFlashWindow;
    // The OTP the model's one-time images go to, and the RAM its whole-address records
    // may load into (no bytes: none).
    Window otpSpan;
    Window ramSpan;
};

// The row of a model index, or null for an index no model has.
const Row *row(int model);
inline bool known(int model) { return row(model) != nullptr; }

// The built-in name; empty for an unknown index.
QString name(int model);
// The built-in names in model-index order.
const QStringList &names();
Family familyOf(int model);

// ---- traits (false, or the no-model default, for an unknown index) ----------------
bool otpOnly(int model);
// Flash plus OTP, the OTP chosen per write.
bool otpChoice(int model);
// This write's program goes to OTP: always on an OTP-only model, when chosen on another.
bool programsOtp(int model, bool otpSelected);
// The OTP set-up ("subwr 1fffc008 20 16 c") runs before this write.
bool needsOtpSetup(int model, bool otpSelected);
bool otp6vSupply(int model);
bool sendsOtp6vCommand(int model, bool sixVoltMark);
bool needsOtpMode(int model, bool sixVoltMark);
bool answersRdrev(int model);
// The register write word: "write" for the oldest boot loader, else "wrrsd".
QString writeWord(int model);
// Blocks of the image table's writer: 0x4000 or 0x10000 (also for no model).
quint32 flashBlock(int model);
bool lowFlashStart(int model);
bool flashSetup(int model);
bool flashStatusUnlock(int model);
bool clock48AtFastRates(int model);
bool lineFeed(int model);
// The packed-image writer takes a record's address whole.
bool wholeRecordAddress(int model, bool otpSelected);
bool readBackAfterWrite(int model);
bool dmaClockGate(int model);
bool crcCheckFlag(int model);
// Empty when the model takes no plain ".hex" image.
QString plainHexRunAddr(int model);
bool fctSwitch(int model);
bool fctSwitchOnMerge(int model);
bool efuseKeys(int model);
bool securedImages(int model);
bool namesButtonBlockCopies(int model);
MacWords macWords(int model);
// The flash window (0 for a model without flash), the images' own window of the flash
// (0: none), the OTP and the RAM records may load into (no bytes: none).
quint32 flashWindow(int model);
quint32 imageFlashWindow(int model);
Window otpWindow(int model);
Window ramWindow(int model);
QString newUartrunSplit(int model);
QString newHexwriteSplit(int model);

}  // namespace Chip
