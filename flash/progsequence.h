// The programming sequence of the single-device flash writer: chip check, OTP and flash
// set-up, the checks that only read files, erase, image write, register list and MAC.
// Widget-free: the window gathers the form into SequenceInput and supplies the steps
// only it can do as hooks; tests drive it against the simulated boot loader.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/types.h"
#include "flash/chipmap.h"
#include "flash/imagewriter.h"
#include "flash/writemap.h"
#include "image/hexpack.h"

class BootLink;
class LogSink;

struct SequenceInput {
    QString mode;             // "IMG", "HEX" or "HEX Merge" (title of the current tab)
    bool portOpen = false;
    QString timeoutText;      // the time-out field
    QString hexPath;          // HEX mode image
    QString appHexPath;       // HEX Merge application image (names the built image)
    int eraseType = 0;        // erase type list index; 1 = the image's sectors
    QString mac;              // empty: no MAC step
    QString prefix = QStringLiteral("cp");  // core choice of the HEX tab
    bool crcCheckChoice = false;            // IV choice at "CRC_CHK"
    bool consoleMode = false;
    int fctMode = 0;          // "fct_mode" of the settings file
    bool otpSelected = false; // in/out: the OTP box
    bool lowWrite = false;    // in/out: the LW box
};

struct SequenceHooks {
    std::function<bool()> checkTables;                        // IMG: table input check
    std::function<int(const chipmap::ChipMap &)> writeImageTable;  // IMG: the image table writer
    std::function<int()> generateMerge;                       // HEX Merge: build the packed image
    std::function<QString()> packedImagePath;                 // HEX Merge: the image it wrote
    std::function<int()> writeRegConfig;                      // register list and pack line
    std::function<int(const QString &path)> verifyEfuse;      // 0 accepted
    std::function<int()> restoreBaud;                         // back to 115200 after a MAC
    std::function<HexPackList(const QString &path)> readPacked;  // records of a ".hexf"/".hexo"
    std::function<HexPackList(const QString &path)> readPlain;   // ordered parts of a ".hex"
    std::function<void(const QString &start, const QString &run)> setPlainAddresses;
    std::function<void(bool)> setOtpSelected;
    std::function<void(bool)> setLowWrite;
    std::function<int(bool)> setOtp6v;
    std::function<QString()> timeoutText;   // the time-out field as it reads now
    std::function<bool()> packLineLeft;     // false (after its message): no pack line for this device
    // The judged map of the write (flash/chipmap.h), given the image about to go (the
    // model, the OTP choice, the packed records or plain parts, the MAC): the caller adds
    // what else the write puts into the chip (the image table's rows, the pack line).
    // Null, after its refusal, when nothing may go. Without it the image is mapped alone.
    std::function<const chipmap::ChipMap *(const writemap::Sources &image)> chipMap;
};

class ProgrammingSequence {
public:
    ProgrammingSequence(BootLink &link, LogSink &log) : m_link(link), m_log(log) {}

    // Runs the whole sequence. 0 when every step succeeded, 1 at the first failure
    // (a failed register list or MAC also gives 1, after the later steps ran).
    int run(SequenceInput &in, const SequenceHooks &hooks);

    // Name of the image HEX Merge builds: folder/base_<model name>.hexf|.hexo.
    static QString mergedImageName(const QString &appHexPath, int model, bool otpSelected);
    // The MAC as the success line shows it: left-padded with "0" to 8 characters.
    static QString macShown(const QString &mac) { return mac.rightJustified(8, QLatin1Char('0')); }

private:
    struct Outcome {
        bool imageWritten = false;
        int result = 1;  // 0 when the image and the register list went in
    };

    int otpSetup();
    int flashSetup();
    // OTP set-up (Chip::needsOtpSetup) and, with `flash`, the flash set-up (Chip::flashSetup).
    int prepareChip(const SequenceInput &in, bool flash);
    Outcome tail(int writeResult, const SequenceHooks &hooks);
    int writeRegisters(const SequenceHooks &hooks);
    int modeHex(SequenceInput &in, const SequenceHooks &hooks);
    int modeMerge(SequenceInput &in, const SequenceHooks &hooks);
    // The records of a packed image and, where the chip has efuse keys, their check;
    // empty (after its message) when the write must not go on.
    HexPackList readPackedChecked(const QString &path, const SequenceHooks &hooks, bool efuseCheck);
    // The write's map, judged before the chip is set up for it; null after its refusal.
    const chipmap::ChipMap *judgedMap(writemap::Sources image, const SequenceInput &in, const SequenceHooks &hooks);
    Outcome writePackedParts(const chipmap::ChipMap &map, SequenceInput &in, const SequenceHooks &hooks,
                             bool mergeMode);
    ImageWriteOptions writeOptions(const SequenceInput &in, const SequenceHooks &hooks) const;
    void resetImageNumbers();

    BootLink &m_link;
    LogSink &m_log;
    quint16 m_rounds = 0;
    std::optional<chipmap::ChipMap> m_map;  // the map judged here when the caller gives none
};
