/*
 * Drives one programming run over the boot link: run() checks the port and the chip, reads the
 * reply wait, then hands over to the IMG, HEX or HEX Merge path. A path that writes an image first
 * has it judged as a chip map, then sets up the chip, writes from that map and ends in tail(),
 * which adds the register list. Steps return 0 to go on and 1 to end the run, so the first failure
 * stops what follows. The hooks bring in the file readers, the tables and the page's settings. The
 * wait parsed into m_rounds is copied to replyTimeout before each write phase.
 */
#include "flash/progsequence.h"

#include <QFileInfo>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/filenames.h"
#include "app/globals.h"
#include "app/logsink.h"
#include "flash/eraser.h"
#include "flash/flashcommon.h"
#include "flash/regwriter.h"
#include "link/bootlink.h"

using flashcommon::Reply;

namespace {
// Where the HEX tab writes a plain ".hex" image's first part.
constexpr quint32 kPlainHexStart = 0x9000;
}  // namespace

// Only the last suffix is cut: "fw/app.v2.hex" becomes "fw/app.v2_<chip name>.hexf", or ".hexo"
// when the model and selection program OTP. A model outside chipVersionList gives an empty name,
// so the result is "fw/app.v2_.hexf" rather than an index out of range.
QString ProgrammingSequence::mergedImageName(const QString &appHexPath, int model, bool otpSelected)
{
    const QFileInfo fi(appHexPath);
    QString ext = QStringLiteral(".hexf");
    if (Chip::programsOtp(model, otpSelected))
        ext = QStringLiteral(".hexo");
    const QString name = model >= 0 && model < chipVersionList.size() ? chipVersionList.at(model) : QString();
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') + name + ext;
}

// Puts both image counters back to 0 and drops received bytes, so the next run starts neither at
// an old part number nor on an old reply.
void ProgrammingSequence::resetImageNumbers()
{
    BootLink::clearReceiveBuf();
    apImageIndex = 0;
    cpImageIndex = 0;
}

// One register write judged by one prompt. A timeout and a refusal are logged with different
// texts; a lost port returns 1 without a line from here.
int ProgrammingSequence::otpSetup()
{
    // An #OK still lying in the buffer from an earlier command could otherwise pass as the answer
    // to this one.
    BootLink::clearReceiveBuf();
    m_link.sendSubWriteCmd(QStringLiteral("1fffc008"), QStringLiteral("20"), QStringLiteral("16"), QStringLiteral("c"));
    const Reply r = flashcommon::judgePrompt(m_link);
    if (r == Reply::PortLost)
        return 1;
    if (r == Reply::TimedOut) {
        m_log.plain(QStringLiteral(" Error:otp init fail,Receive #OK or #ER timeout!"));
        return 1;
    }
    if (r != Reply::Ok) {
        m_log.error(QStringLiteral(" Error:otp init fail,but Receive #ER!"));
        return 1;
    }
    BootLink::clearReceiveBuf();
    return 0;
}

// Sends the set-up commands strictly one after the other: each needs its #OK before the next goes
// out, and the first failure returns 1. The caller must not write flash after that.
int ProgrammingSequence::flashSetup()
{
    // Logs and yields the failing result in one go, so "return timedOut();" is the whole exit of a
    // step.
    auto timedOut = [&]() {
        m_log.plain(QStringLiteral(" Error:Receive #OK or #ER timeout!"));
        return 1;
    };
    // Flash reset and controller register: a refusal leaves the flash in a state the
    // write cannot rely on, so it ends the run.
    Reply r = flashcommon::sendUarta(m_link, QStringLiteral("wrreg4000c890 ab000001 "));
    if (r == Reply::PortLost)
        return 1;
    if (r == Reply::TimedOut)
        return timedOut();
    if (r != Reply::Ok) {
        m_log.error(QStringLiteral(" Error:Reset flash failed!"));
        return 1;
    }
    m_log.success(QStringLiteral("Reset flash successfully!"));
    r = flashcommon::sendUarta(m_link, QStringLiteral("wrreg4000c838 ff010005 "));
    if (r == Reply::PortLost)
        return 1;
    if (r == Reply::TimedOut)
        return timedOut();
    // The verdict is already in r, so the buffer can be emptied before it is judged; the refusal
    // and the success both leave it empty for the next step.
    BootLink::clearReceiveBuf();
    if (r != Reply::Ok) {
        m_log.error(QStringLiteral(" Error:Set flash controller failed!"));
        return 1;
    }

    // A step's command and its four log lines: "sent" and "notSent" tell whether it left the PC,
    // "ok" and "refused" what the chip answered.
    struct Step { QString cmd, sent, notSent, ok, refused; };
    const Step steps[] = {
        {QStringLiteral("spifs 0 1 3 0 "), QStringLiteral("Send spif config command successfully!"),
         QStringLiteral(" Error:Send spif config command failed!"), QStringLiteral("Spif config successfully!"),
         QStringLiteral(" Error:Spif config failed!")},
        {QStringLiteral("sfmod 2 2 "), QStringLiteral("Send sfmod command successfully!"),
         QStringLiteral(" Error:Send sfmod command failed!"), QStringLiteral("Sfmod select successfully!"),
         QStringLiteral(" Error:Sfmod select failed!")}};
    for (int i = 0; i < 2; ++i) {
        // The pause stands only between the two commands, not before the first.
        if (i == 1)
            delayMs(5);
        r = flashcommon::sendDirect(m_link, steps[i].cmd);
        if (r == Reply::PortLost)
            return 1;
        // Has to be judged before the "sent" line is logged. A command that timed out or was
        // refused did go out, so its log shows the "sent" line followed by the failure.
        if (r == Reply::NotSent) {
            m_log.error(steps[i].notSent);
            return 1;
        }
        m_log.info(steps[i].sent);
        if (r == Reply::TimedOut)
            return timedOut();
        if (r != Reply::Ok) {
            m_log.error(steps[i].refused);
            return 1;
        }
        m_log.success(steps[i].ok);
    }
    if (Chip::dmaClockGate(m_link.chipVersion())) {
        BootLink::clearReceiveBuf();
        m_link.sendSubWriteCmd(QStringLiteral("40000008"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("0"));
        r = flashcommon::judgePrompt(m_link);
        if (r == Reply::PortLost)
            return 1;
        if (r == Reply::TimedOut)
            return timedOut();
        if (r != Reply::Ok) {
            m_log.error(QStringLiteral(" Error:Set clock gate(dma) failed!"));
            return 1;
        }
        m_log.success(QStringLiteral("Set clock gate(dma) successfully!"));
    }
    return 0;
}

// Keeps two results apart: imageWritten tells whether the image went in, result whether the run
// succeeded. With writeResult 0 and a failing register list they are true and 1, which modeHex
// needs to decide about the MAC. A failed image skips the registers altogether.
ProgrammingSequence::Outcome ProgrammingSequence::tail(int writeResult, const SequenceHooks &hooks)
{
    Outcome out;
    out.imageWritten = writeResult == 0;
    if (out.imageWritten) {
        m_log.success(QStringLiteral("Write images successfully!"));
        out.result = writeRegisters(hooks);
    } else {
        m_log.error(QStringLiteral(" Error:Write images failed!"));
        out.result = 1;
    }
    resetImageNumbers();
    return out;
}

int ProgrammingSequence::writeRegisters(const SequenceHooks &hooks)
{
    replyTimeout = m_rounds;
    // Without a hook there is no list to write, and that counts as success.
    if (hooks.writeRegConfig && hooks.writeRegConfig() != 0) {
        m_log.error(QStringLiteral(" Error:Write registers failed!"));
        return 1;
    }
    m_log.success(QStringLiteral("Write registers successfully!"));
    return 0;
}

// OTP set-up comes before flash set-up, each only on models that need it. `flash` is false for the
// IMG path, which leaves flashSetup() out.
int ProgrammingSequence::prepareChip(const SequenceInput &in, bool flash)
{
    const int model = m_link.chipVersion();
    if (Chip::needsOtpSetup(model, in.otpSelected) && otpSetup() != 0)
        return 1;
    if (flash && Chip::flashSetup(model) && flashSetup() != 0)
        return 1;
    return 0;
}

// Gathers what the image writer needs from the model, the page's input and the hooks. Although
// const, it also sets hexSplitSize, so it must run before the low write that goes by that size.
ImageWriteOptions ProgrammingSequence::writeOptions(const SequenceInput &in, const SequenceHooks &hooks) const
{
    ImageWriteOptions o;
    o.model = m_link.chipVersion();
    o.prefix = in.prefix;
    o.lowWrite = in.lowWrite;
    o.consoleMode = in.consoleMode;
    // A model of -1 or one past the table keeps the default split setting instead of reading
    // outside chipSettings.
    if (o.model >= 0 && o.model < int(chipSettings.size()))
        o.splitSetting = chipSettings[size_t(o.model)].hexwriteSplit;
    o.crcCheckTail = Chip::crcCheckFlag(o.model) && in.crcCheckChoice;
    o.otp6vChip = otp6vChip;
    o.readBackCheck = Chip::readBackAfterWrite(o.model);
    o.setOtp6v = hooks.setOtp6v;
    // A block size of 0 stands for no own size and falls back to 4096.
    if (o.lowWrite)
        hexSplitSize = imagewriter::blockSize(o, 4096) ? imagewriter::blockSize(o, 4096) : 4096;
    return o;
}

// An empty list means refused, so callers just return 1; the reason is logged here, except for a
// lost port. `efuseCheck` is true for an image picked by the user and false for one the merge has
// just built.
HexPackList ProgrammingSequence::readPackedChecked(const QString &path, const SequenceHooks &hooks, bool efuseCheck)
{
    const HexPackList parts = hooks.readPacked ? hooks.readPacked(path) : HexPackList();
    if (!holdsData(parts)) {  // address and end records alone: nothing to write
        m_log.error(QStringLiteral(" Error:The HEXF file is not valid."));
        return HexPackList();
    }
    if (efuseCheck && flashcommon::checksEfuseKeys(m_link.chipVersion())) {
        // A missing hook fails the check: on a model that checks efuse keys, no image passes
        // unchecked.
        if (!hooks.verifyEfuse || hooks.verifyEfuse(path) != 0) {
            m_log.error(QStringLiteral(" Error:Verify efuse failed!"));
            return HexPackList();
        }
        // The check reads files only: a chip lost meanwhile takes no image, and a success
        // line would stand after its loss.
        if (m_link.portLost())
            return HexPackList();
        m_log.success(QStringLiteral("Verify efuse success!"));
    }
    return parts;
}

// Completes the caller's sources with the chip, flash size and erase choice, then judges them
// before any set-up or write command goes out. The pointer leads either to the hook's map or into
// m_map, which the next call here rebuilds, so it must not be kept across calls. nullptr means
// refused.
const chipmap::ChipMap *ProgrammingSequence::judgedMap(writemap::Sources image, const SequenceInput &in,
                                                       const SequenceHooks &hooks)
{
    image.model = m_link.chipVersion();
    image.flashSize = flashSize;
    image.otpSelected = in.otpSelected;
    // The same condition makes writePackedParts erase the image's sectors, so the map is judged
    // with the erase that will take place.
    image.imageSectors = in.eraseType == EraseHexf;
    if (hooks.chipMap)
        return hooks.chipMap(image);
    m_map = writemap::build(image);
    const QString problem = m_map->judge();
    if (!problem.isEmpty()) {
        m_log.error(problem);
        m_map.reset();
        return nullptr;
    }
    return &*m_map;
}

// Erases, if chosen, and writes from the same judged map, so both cover the same ranges.
// `mergeMode` changes only the wording of the erase error.
ProgrammingSequence::Outcome ProgrammingSequence::writePackedParts(const chipmap::ChipMap &map, SequenceInput &in,
                                                                 const SequenceHooks &hooks, bool mergeMode)
{
    const ImageWriteOptions opts = writeOptions(in, hooks);
    replyTimeout = m_rounds;
    if (in.eraseType == EraseHexf) {
        BootLink::clearReceiveBuf();
        FlashEraser eraser(m_link, m_log);
        if (eraser.eraseSectors(map.imageFlashRanges()) != 0) {
            m_log.error(mergeMode ? QStringLiteral("Erase failed!") : QStringLiteral(" Error:Erase failed!"));
            return Outcome();
        }
        m_log.success(QStringLiteral("Erase successfully!"));
    }
    waitingReply = true;
    ImageWriter writer(m_link, m_log);
    return tail(writer.writePacked(map, opts), hooks);
}

// The suffix picks the path: "hexf" and "hexo" are packed images, "hex" a plain one, and anything
// else, an empty path included, writes the register list alone.
int ProgrammingSequence::modeHex(SequenceInput &in, const SequenceHooks &hooks)
{
    const int model = m_link.chipVersion();
    const QString path = in.hexPath;
    const QString suffix = FileNames::suffixOf(path);
    if (suffix == QLatin1String("hexf") || suffix == QLatin1String("hexo")) {
        // The image and its key check come first: a refused write leaves the chip as it was.
        const HexPackList parts = readPackedChecked(path, hooks, true);
        if (parts.isEmpty())
            return 1;
        // Must come before judgedMap and prepareChip, which both read otpSelected; the hook passes
        // the change on to the page.
        if (suffix == QLatin1String("hexo")) {
            in.otpSelected = true;
            if (hooks.setOtpSelected)
                hooks.setOtpSelected(true);
        }
        if (Chip::otpOnly(model)) {
            in.lowWrite = true;
            if (hooks.setLowWrite)
                hooks.setLowWrite(true);
        }
        writemap::Sources image;
        image.packed = parts;
        // The MAC's two registers join the map, so a clash with the image shows before anything is
        // written.
        if (!in.mac.isEmpty()) {
            image.macLow = macRegAddr;
            image.macHigh = macRegAddrHigh;
            image.macSource = QStringLiteral("The MAC %1").arg(macShown(in.mac));
        }
        const chipmap::ChipMap *map = judgedMap(image, in, hooks);
        if (!map)
            return 1;
        if (prepareChip(in, true) != 0)
            return 1;
        const Outcome written = writePackedParts(*map, in, hooks, false);
        int result = written.result;
        // The MAC belongs to the image: it goes in whenever the image did, also after a
        // failed register list (the run still fails).
        if (written.imageWritten && !in.mac.isEmpty()) {
            BootLink::clearReceiveBuf();
            replyTimeout = m_rounds;
            RegWriter regs(m_link, m_log);
            if (regs.writeMac(in.mac, macRegAddr, macRegAddrHigh, in.otpSelected) == 0) {
                m_log.info(QStringLiteral("Write MAC:0x%1 successfully!").arg(macShown(in.mac)));
                m_log.success(QStringLiteral("Write mac successfully!"));
                // Runs only after the MAC went in; a failure here fails the run although image and
                // MAC are in the chip.
                if (hooks.restoreBaud && hooks.restoreBaud() != 0)
                    result = 1;
            } else {
                m_log.error(QStringLiteral(" Error:Write mac failed!"));
                result = 1;
            }
            resetImageNumbers();
        }
        return result;
    }
    if (suffix == QLatin1String("hex")) {
        // An empty run address marks a model whose plain images are not written on this path.
        const QString run = Chip::plainHexRunAddr(model);
        if (run.isEmpty()) {
            m_log.error(QStringLiteral(" Error:Invalid hex input files"));
            m_log.info(QStringLiteral("A plain .hex image of this chip is written from the HEX Merge page"));
            resetImageNumbers();
            return 1;
        }
        if (hooks.setPlainAddresses)
            hooks.setPlainAddresses(QString::number(kPlainHexStart, 16), run);
        const HexPackList parts = hooks.readPlain ? hooks.readPlain(path) : HexPackList();
        if (!holdsData(parts)) {
            m_log.error(QStringLiteral(" Error:The HEX file is not valid."));
            return 1;
        }
        writemap::Sources image;
        image.plain = parts;
        image.plainStart = kPlainHexStart;
        const chipmap::ChipMap *map = judgedMap(image, in, hooks);
        if (!map)
            return 1;
        if (prepareChip(in, true) != 0)
            return 1;
        ImageWriter writer(m_link, m_log);
        replyTimeout = m_rounds;
        return tail(writer.writePlainHex(*map, in.prefix), hooks).result;
    }
    // No image to write: only the register list.
    if (prepareChip(in, true) != 0)
        return 1;
    const int result = writeRegisters(hooks);
    resetImageNumbers();
    return result;
}

// Builds the merged image through the hook, reads it back from its file and then writes it like a
// packed one. A missing build hook counts as a failed build.
int ProgrammingSequence::modeMerge(SequenceInput &in, const SequenceHooks &hooks)
{
    const int model = m_link.chipVersion();
    // The image is built and read before the chip is set up for it.
    if (!hooks.generateMerge || hooks.generateMerge() != 0) {
        m_log.error(QStringLiteral(" Error:Write images failed!"));
        echoPending = true;
        resetImageNumbers();
        echoBytesSeen = 0;
        echoRounds = 0;
        return 1;
    }
    // The image the build wrote: its front phase may have replaced the application.
    const QString name = hooks.packedImagePath ? hooks.packedImagePath()
                                               : mergedImageName(in.appHexPath, model, in.otpSelected);
    const HexPackList parts = readPackedChecked(name, hooks, false);
    if (parts.isEmpty())
        return 1;
    writemap::Sources image;
    image.packed = parts;
    const chipmap::ChipMap *map = judgedMap(image, in, hooks);
    if (!map)
        return 1;
    if (prepareChip(in, true) != 0)
        return 1;
    // Clears the word at flash offset 0x2800, seen through the 0x11000000 window. It needs the
    // flash set up by prepareChip and goes out before the image. Any reply but #OK ends the run
    // with no image written.
    if (in.fctMode == 2 && Chip::fctSwitchOnMerge(model)) {
        if (flashcommon::sendUarta(m_link, QStringLiteral("write11002800 0 ")) != Reply::Ok) {
            m_log.error(QStringLiteral(" Error:Write fct cmd failed!"));
            BootLink::clearReceiveBuf();
            return 1;
        }
        m_log.success(QStringLiteral("Write fct cmd successfully!"));
        BootLink::clearReceiveBuf();
    }
    delayMs(10);
    const int result = writePackedParts(*map, in, hooks, true).result;
    echoBytesSeen = 0;
    echoRounds = 0;
    return result;
}

// The order matters: the chip check comes first because every later step asks the link for the
// model, and m_rounds must hold a valid count before a path copies it to replyTimeout.
int ProgrammingSequence::run(SequenceInput &in, const SequenceHooks &hooks)
{
    if (!in.portOpen) {
        m_log.plain(QStringLiteral(" Error:Device not connect!"));
        return 1;
    }
    if (m_link.checkChipVersion() != 0) {
        m_log.error(QStringLiteral("chip not in cmd mode!"));
        return 1;
    }
    // The chip check has put the model's time-out into the field: read it now.
    const QString timeoutText = hooks.timeoutText ? hooks.timeoutText() : in.timeoutText;
    if (!flashcommon::parseTimeoutField(timeoutText, &m_rounds)) {
        m_log.error(QStringLiteral(" Error:Timeout value is not valid!"));
        return 1;
    }
    // A device without its own pack line gets nothing, not an image without its values.
    if (hooks.packLineLeft && !hooks.packLineLeft())
        return 1;
    if (in.mode == QLatin1String("IMG")) {
        if (!hooks.checkTables || !hooks.checkTables())
            return 1;
        // No image sources are given here: the map gets only the chip's and the run's settings,
        // and the table hook writes from it.
        const chipmap::ChipMap *map = judgedMap(writemap::Sources(), in, hooks);
        if (!map)
            return 1;
        if (prepareChip(in, false) != 0)
            return 1;
        replyTimeout = m_rounds;
        // A missing table hook counts as a failed write, so the registers are not written either.
        return tail(hooks.writeImageTable ? hooks.writeImageTable(*map) : 1, hooks).result;
    }
    if (in.mode == QLatin1String("HEX"))
        return modeHex(in, hooks);
    if (in.mode == QLatin1String("HEX Merge"))
        return modeMerge(in, hooks);
    return 0;
}
