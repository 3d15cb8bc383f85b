// The flash writer's command line, device utilities, efuse reports, chip ID and MAC.
#include <QMessageBox>
#include <QRegularExpression>

#include "app/velmora.h"
#include "flash/deviceops.h"
#include "flash/flashcommon.h"
#include "flash/regwriter.h"
#include "link/bootlink.h"
#include "link/serialports.h"

namespace {
// Chip ID words in flash: PID LID MID, the 14-digit TID over two words, the SID.
const char *const kChipIdAddrs[4] = {"4010", "4014", "4018", "401c"};

// The sub-commands of a "vekcmd" command line (its second word).
const QStringList &vekSubCommands()
{
    // ConsoleCheckCommand refuses whatever is not listed here, while WriteCmdAction has its own
    // chain of branches. A new sub-command needs an entry in both.
    static const QStringList subs = {"RC32Mcalib", "extraFlash", "extraFlashRest", "dump",
                                     "copy",       "getEfuse3",  "setRTS",         "resetRTS"};
    return subs;
}

bool isVekCommand(const QString &text)
{
    // The word may stand anywhere in the line, yet both callers take the second blank-separated
    // word as the sub-command.
    return text.contains(QLatin1String("vekcmd"));
}
}  // namespace

// VekDump writes this file, and VekCopy and ConsoleCheckCommand read it back, so the shared path
// is what links a dump to a later copy.
QString Velmora::DumpLogPath() const
{
    return appDirPath + tr("/zVelmoraDump.log");
}

// Runs the text of the command field. A "vekcmd" line is carried out here by its sub-command, and
// any other text goes to the terminal senders, as hex or as a UARTA line depending on the check
// box.
RW_STATUS Velmora::WriteCmdAction()
{
    // Its sub-commands wait for the chip outside the dispatcher: nothing else may talk
    // to the chip meanwhile, and it starts only when nothing else does.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("WriteCmdAction"), logSink());
    if (!hold)
        return RW_FAILURE;
    const QString text = ui.cmdComboBox->currentText();
    if (text.isEmpty()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Please input the data"));
        return RW_FAILURE;
    }
    RW_STATUS status = RW_SUCCESS;
    if (isVekCommand(text)) {
        // Stays set until the end of this branch, where it is cleared once for all sub-commands. A
        // new sub-command should therefore set `status` and fall through, because a return from
        // here would leave the flag set.
        waitingReply = true;
        // Splitting keeps empty parts, so two blanks after "vekcmd" give an empty sub-command.
        // value() returns an empty string for a missing word, so a bare "vekcmd" ends in the
        // unknown branch without reading past the list.
        const QStringList f = text.split(QLatin1Char(' '));
        const QString sub = f.value(1);
        if (sub == QLatin1String("RC32Mcalib")) {
            status = RC32Mcalibrate();
        } else if (sub == QLatin1String("extraFlash")) {
            // Only the flag changes here, and no command goes to the chip. "extraFlashRest" takes
            // it back.
            flashUnlocked = true;
            logSink().success(QStringLiteral("write extra flash"));
        } else if (sub == QLatin1String("extraFlashRest")) {
            flashUnlocked = false;
            logSink().success(QStringLiteral("reset ok"));
        } else if (sub == QLatin1String("dump")) {
            // Missing addresses arrive as empty strings and are left for the dump itself to judge.
            status = VekDump(f.value(2), f.value(3));
            if (status == RW_SUCCESS)
                logSink().success(QStringLiteral("vek dump successfully"));
            else
                logSink().error(QStringLiteral("vek dump failed"));
        } else if (sub == QLatin1String("copy")) {
            status = VekCopy();
            if (status == RW_SUCCESS)
                logSink().success(QStringLiteral("vek copy successfully"));
            else
                logSink().error(QStringLiteral("vek copy failed"));
        } else if (sub == QLatin1String("getEfuse3")) {
            status = VekGetEfuse3();
        } else if (sub == QLatin1String("setRTS") || sub == QLatin1String("resetRTS")) {
            const bool level = sub == QLatin1String("setRTS");
            // The port's state is tested first, so the line is not touched on a closed port.
            if (serialPort.isOpen() && SerialPorts::setRequestToSend(serialPort, level, &logSink()))
                logSink().success(level ? QStringLiteral("set RTS to true") : QStringLiteral("set RTS to false"));
            else
                status = RW_FAILURE;
        } else {
            logSink().error(QStringLiteral(" Error:Unknown vekcmd sub-command \"%1\"").arg(sub));
            status = RW_FAILURE;
        }
        // Every sub-command ends its wait, an unknown one included.
        waitingReply = false;
    } else {
        // The terminal's rules: only a line the port handed on shows as sent and joins the
        // history; one refused for its tokens or not sent stays in the field (the log
        // says why), to be mended or sent again.
        const int r = ui.hexSendCheckBox->isChecked() ? SendUarthLine(QStringLiteral("UARTH, ") + text)
                                                      : SendUartaLine(QStringLiteral("UARTA, \"") + text, true);
        if (r != 0)
            return RW_FAILURE;
    }
    // A "vekcmd" line gets here whatever its status, so a failed one joins the history too.
    UpdateCmdHistory(ui.cmdComboBox);
    return status;
}

// Judges a console command before the run starts. It returns 0 when the line may go and 1 after
// logging why not, and it tells through `writesChip` whether the command puts words into the chip.
// What it learns is left in members for the run and for VekCopy.
int Velmora::ConsoleCheckCommand(const QString &text, bool *writesChip)
{
    *writesChip = false;
    // Reset before any return, so that words judged for an earlier command cannot be copied by a
    // later one.
    dumpWordsJudged = false;
    judgedDumpWords.clear();
    commandCalibrates = false;
    // A line for the terminal is judged by the terminal's rules as it goes.
    if (!isVekCommand(text))
        return 0;
    const QStringList f = text.split(QLatin1Char(' '));
    const QString sub = f.value(1);
    if (!vekSubCommands().contains(sub)) {
        logSink().error(QStringLiteral(" Error:Unknown vekcmd sub-command \"%1\"").arg(sub));
        return 1;
    }
    QString problem;
    if (sub == QLatin1String("RC32Mcalib")) {
        commandCalibrates = true;  // its word goes into the flash: mapped with the run's writes
        *writesChip = true;
    } else if (sub == QLatin1String("dump")) {
        // A dump leaves `writesChip` false, so only its address range needs judging.
        problem = DeviceOps::dumpRangeProblem(f.value(2), f.value(3));
    } else if (sub == QLatin1String("copy")) {
        // The words the copy writes, read now: the run maps them with its other writes.
        if (DeviceOps::loadDumpLog(DumpLogPath(), &judgedDumpWords, &problem)) {
            // Both flags are set only after the log was loaded. VekCopy relies on this one to
            // choose the judged words over the file.
            dumpWordsJudged = true;
            *writesChip = true;
        }
    }
    if (!problem.isEmpty()) {
        logSink().error(problem);
        return 1;
    }
    return 0;
}

// The time-out field is parsed first, so a bad value ends the call before the wait flag is set or
// the chip is addressed.
RW_STATUS Velmora::RC32Mcalibrate()
{
    quint16 rounds = 0;
    if (!flashcommon::parseTimeoutField(ui.timeoutLineEdit->text(), &rounds)) {
        logSink().error(QStringLiteral(" Error:Timeout value is not valid!"));
        return RW_FAILURE;
    }
    waitingReply = true;
    DeviceOps ops(FlashLink(), logSink());
    return ops.calibrateRc32m(rounds) == 0 ? RW_SUCCESS : RW_FAILURE;
}

// Sets waitingReply but does not clear it, as do the other helpers behind "vekcmd". WriteCmdAction
// clears it after they return.
RW_STATUS Velmora::VekDump(QString startAddr, QString endAddr)
{
    waitingReply = true;
    DeviceOps ops(FlashLink(), logSink());
    return ops.dump(startAddr, endAddr, DumpLogPath()) == 0 ? RW_SUCCESS : RW_FAILURE;
}

// Has two sources: the words ConsoleCheckCommand loaded, when there are some, or else the dump log
// as it reads now.
RW_STATUS Velmora::VekCopy()
{
    waitingReply = true;
    DeviceOps ops(FlashLink(), logSink());
    // A console run copies the words it judged before anything changed the chip.
    if (dumpWordsJudged) {
        // The judged words serve one copy only. Flag and list are cleared before the write starts,
        // hence the local copy, and a later copy reads the log again even if this one fails.
        dumpWordsJudged = false;
        const QList<QPair<QString, QString>> words = judgedDumpWords;
        judgedDumpWords.clear();
        return ops.copyWords(words) == 0 ? RW_SUCCESS : RW_FAILURE;
    }
    return ops.copy(DumpLogPath()) == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::VekGetEfuse3()
{
    waitingReply = true;
    DeviceOps ops(FlashLink(), logSink());
    return ops.efuse3Report() == 0 ? RW_SUCCESS : RW_FAILURE;
}

void Velmora::ChangeFctMode()
{
    DeviceOps ops(FlashLink(), logSink());
    ops.changeFctMode();
}

// Unlike the "vekcmd" helpers, this one ends its own wait, so its caller has no flag to clear.
RW_STATUS Velmora::flashReadActionCMD(QString rdInfo)
{
    ReplyWaitScope scope(&quickRfAutoMode);
    waitingReply = true;
    DeviceOps ops(FlashLink(), logSink());
    const int r = ops.flashWordRead(rdInfo);
    waitingReply = false;
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::CheckEfuseState()
{
    DeviceOps ops(FlashLink(), logSink());
    return ops.efuseStateReport() == 0 ? RW_SUCCESS : RW_FAILURE;
}

// Reads the four ID words and leaves the verdict in chipIdState: 0 port closed, 1 a word could not
// be read, 2 empty or invalid, 3 valid. It takes no dispatcher hold itself, because checkChipId
// and writeChipId call it under theirs.
void Velmora::checkChipIdOnly()
{
    QLineEdit *fields[] = {ui.id_lineEdit_PID, ui.id_lineEdit_LID, ui.id_lineEdit_MID, ui.id_lineEdit_TID,
                           ui.id_lineEdit_SID};
    // Emptied and unlocked before anything can fail, so an ID from an earlier check does not stay
    // on show. Callers that need the typed values must take them first.
    for (QLineEdit *e : fields) {
        e->clear();
        e->setReadOnly(false);
    }
    if (!serialPort.isOpen()) {
        chipIdState = 0;
        logSink().error(QStringLiteral(" CHECK CHIP ID[Device not connected]! "));
        return;
    }
    ReplyWaitScope scope(&quickRfAutoMode);
    QStringList words;
    for (const char *a : kChipIdAddrs) {
        BootLink::clearReceiveBuf();
        // The short address is combined with the flash base: "4010" becomes 0x11004010.
        const RegRead r = FlashLink().readRegValue(flashcommon::hex(0x11000000u | QString::fromLatin1(a).toUInt(nullptr, 16)));
        BootLink::clearReceiveBuf();
        // The fields below are cut out by position, so a word of any other length than eight
        // digits is treated as unread.
        if (!r.ok || r.text.trimmed().size() != 8) {
            chipIdState = 1;
            logSink().error(QStringLiteral("CHECK CHIP ID[UNCHECKED]! "));
            return;
        }
        // Upper case here lets the comparison with "FFFFFFFF" work for replies in either case.
        words << r.text.trimmed().toUpper();
    }
    if (words.count(QStringLiteral("FFFFFFFF")) == 4) {
        chipIdState = 2;
        logSink().error(QStringLiteral("CHECK CHIP ID[EMPTY]! "));
        return;
    }
    // The third word holds the last six TID digits followed by "00", as writeChipId composes it.
    // Any other ending means the words are no chip ID.
    if (!words.at(2).endsWith(QLatin1String("00"))) {
        chipIdState = 2;
        logSink().error(QStringLiteral("CHECK CHIP ID[INVALID]! "));
        return;
    }
    chipIdState = 3;
    // Words 12345678, 11223344, 55667700 and AABBCCDD show as PID 12, LID 34, MID 5678, TID
    // 11223344556677 and SID AABBCCDD.
    ui.id_lineEdit_PID->setText(words.at(0).left(2));
    ui.id_lineEdit_LID->setText(words.at(0).mid(2, 2));
    ui.id_lineEdit_MID->setText(words.at(0).mid(4));
    ui.id_lineEdit_TID->setText(words.at(1) + words.at(2).left(6));
    ui.id_lineEdit_SID->setText(words.at(3));
    for (QLineEdit *e : fields)
        e->setReadOnly(true);
    logSink().success(QStringLiteral("CHECK CHIP ID[VALID]! "));
    logSink().success(QStringLiteral("PID: %1 LID: %2 MID: %3").arg(ui.id_lineEdit_PID->text(), ui.id_lineEdit_LID->text(),
                                                                   ui.id_lineEdit_MID->text()));
    logSink().success(QStringLiteral("TID: %1 SID: %2").arg(ui.id_lineEdit_TID->text(), ui.id_lineEdit_SID->text()));
}

// One hold covers both checks, so nothing else can talk to the chip between them.
void Velmora::checkChipId()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("checkChipId"), logSink());
    if (!hold)
        return;
    checkChipIdOnly();
    // With the port closed the ID check has already said so, and checkMAC would only repeat the
    // message.
    if (serialPort.isOpen())
        checkMAC();
}

// Works in a fixed order: take and judge the input, check the ID area, write the four words, then
// check again.
void Velmora::writeChipId()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("writeChipId"), logSink());
    if (!hold)
        return;
    if (!serialPort.isOpen()) {
        logSink().error(QStringLiteral(" WRITE CHIP ID[Device not connected]! "));
        return;
    }
    // The texts must be copied before checkChipIdOnly runs, because it empties these fields.
    const QString pid = ui.id_lineEdit_PID->text().trimmed(), lid = ui.id_lineEdit_LID->text().trimmed(),
                  mid = ui.id_lineEdit_MID->text().trimmed(), tid = ui.id_lineEdit_TID->text().trimmed(),
                  sid = ui.id_lineEdit_SID->text().trimmed();
    auto hexOf = [](const QString &t, int n) {
        return QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{%1}$").arg(n)).match(t).hasMatch();
    };
    // These lengths fill the words exactly: 2 + 2 + 4 digits for the first, 14 digits plus "00"
    // for the next two, and 8 for the last.
    if (!hexOf(pid, 2) || !hexOf(lid, 2) || !hexOf(mid, 4) || !hexOf(tid, 14) || !hexOf(sid, 8)) {
        logSink().error(QStringLiteral("WRITE CHIP ID[INVALID INPUT]! "));
        return;
    }
    // A chip ID is written once: only into an empty ID area.
    checkChipIdOnly();
    if (chipIdState != 2 || !ui.id_lineEdit_SID->text().isEmpty()) {
        if (chipIdState == 3)
            logSink().error(QStringLiteral("WRITE CHIP ID[ALREADY WRITTEN]! "));
        // For a closed port or an unread word the check has logged the reason, so nothing is added
        // here.
        if (chipIdState != 2)
            return;
    }
    ReplyWaitScope scope(&quickRfAutoMode);
    // TID 11223344556677 becomes the words 11223344 and 55667700.
    const QStringList words = {pid + lid + mid, tid.left(8), tid.mid(8) + QStringLiteral("00"), sid};
    if (flashcommon::sendUarta(FlashLink(), QStringLiteral("ufifo3 ")) != flashcommon::Reply::Ok) {
        logSink().error(QStringLiteral("WRITE CHIP ID[FAIL]! "));
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // The write is given the short address from the table, whereas the check reads at the full
        // flash address. A failure stops here with the earlier words already in place.
        if (FlashLink().writeRegAndVerify(QLatin1String(kChipIdAddrs[i]), words.at(i), true,
                                          ui.otpSelCheckBox->isChecked()) != 0) {
            logSink().error(QStringLiteral("WRITE CHIP ID[FAIL]! "));
            return;
        }
    }
    logSink().success(QStringLiteral("WRITE CHIP ID[SUCCESS]! "));
    // Fills the fields again, which the first check had emptied, with what the chip now returns,
    // and locks them if it is valid.
    checkChipIdOnly();
}

// Leaves its verdict in macState: 0 port closed, 1 not read, 2 empty, 3 valid. The MAC field
// changes only for a valid address, so a failed check keeps what was typed there.
void Velmora::checkMAC()
{
    if (!serialPort.isOpen()) {
        macState = 0;
        logSink().error(QStringLiteral(" CHECK MAC[Device not connected]! "));
        return;
    }
    ReplyWaitScope scope(&quickRfAutoMode);
    const auto pair = RegWriter::macRegPair(chipVersion, ui.otpSelCheckBox->isChecked());
    QString words[2];
    const QString addrs[2] = {pair.first, pair.second};
    for (int i = 0; i < 2; ++i) {
        BootLink::clearReceiveBuf();
        // The command gets the same OTP choice that picked the address pair, so that the two
        // agree.
        FlashLink().sendReadRegCmd(addrs[i], ui.otpSelCheckBox->isChecked());
        const bool got = FlashLink().waitForReply(replyTimeout, reOkPrompt, QStringLiteral("Receive #OK timeout")) == 0;
        // The reply has to be parsed before the buffer is cleared on the next line.
        const RegRead r = BootLink::parseRegReply(BootLink::replyText());
        BootLink::clearReceiveBuf();
        if (!got || !r.ok) {
            macState = 1;
            logSink().error(QStringLiteral("CHECK MAC[UNCHECKED]! "));
            return;
        }
        // Padding to eight digits keeps leading zeros, which the joining below depends on: 0x1234
        // becomes "00001234".
        words[i] = QStringLiteral("%1").arg(r.value, 8, 16, QLatin1Char('0')).toUpper();
    }
    // Reverses the split made by RegWriter::parseMac: low 56789ABC and high 00001234 give
    // 123456789ABC.
    const QString mac = words[1].right(4) + words[0];
    // All ones and all zeros both count as no MAC.
    if (mac == QLatin1String("FFFFFFFFFFFF") || mac == QLatin1String("000000000000")) {
        macState = 2;
        logSink().error(QStringLiteral("CHECK MAC[EMPTY]! "));
        return;
    }
    QStringList bytes;
    for (int i = 0; i < 12; i += 2)
        bytes << mac.mid(i, 2);
    ui.MAC_lineEdit->setText(bytes.join(QLatin1Char(':')));
    macState = 3;
    logSink().success(QStringLiteral("CHECK MAC[VALID]! ") + ui.MAC_lineEdit->text());
}

void Velmora::writeMAC()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("writeMAC"), logSink());
    if (!hold)
        return;
    if (!serialPort.isOpen()) {
        logSink().error(QStringLiteral(" WRITE MAC[Device not connected]! "));
        return;
    }
    ReplyWaitScope scope(&quickRfAutoMode);
    const auto pair = RegWriter::macRegPair(chipVersion, ui.otpSelCheckBox->isChecked());
    RegWriter writer(FlashLink(), logSink());
    // The text is judged inside writeMac, which logs a malformed address and sends nothing.
    // Success and failure alike reach the user through the log.
    writer.writeMac(ui.MAC_lineEdit->text(), pair.first, pair.second, ui.otpSelCheckBox->isChecked());
}
