// The RF_QuickSet page's operations: test start and end, register access and presets.
// Commands and checks are composed by QuickRf; these slots read the page, send, wait for
// the two- or six-byte replies in the receive ring and show the results.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>

#include "app/delay.h"
#include "app/filenames.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "hci/hcidecoder.h"
#include "hci/quickrf.h"

namespace {
const QColor kRfColor(3, 35, 154);
constexpr int kReplyWaitMs = 1000;  // ten rounds of 100 ms
// WaitRfReply adds up these steps rather than reading a clock, so 1000 ms means at most 100 polls.
constexpr int kPollMs = 10;
}  // namespace

void Velmora::LogRf(const QString &text) { util.AppendColorLog(ui, text, kRfColor); }

// Logs the failure itself, so callers only have to return when it gives false.
bool Velmora::QuickRfPortReady()
{
    if (serialPort.isOpen())
        return true;
    util.AppendColorLog(ui, QStringLiteral("Device not connected"), colorError);
    return false;
}

// The bytes are logged as sent only once SerialWrite has returned 0; any other result ends here
// without a TX line.
bool Velmora::SendTestCommand(const QByteArray &bytes)
{
    if (!QuickRfPortReady())
        return false;
    if (SerialWrite(bytes, bytes.size(), true, false) != 0)
        return false;  // the failure is logged, naming the port
    util.AppendColorLog(ui, QStringLiteral("UART TX HEX : ") + HciDecoder::SpaceHex(bytes), colorTx);
    return true;
}

// Returns exactly the requested number of bytes, or an empty array after a timeout, an End or a
// closed port. A partial reply is not taken: if one byte of two arrived, it is still in the ring
// when this returns.
QByteArray Velmora::WaitRfReply(int bytes)
{
    // A port closed under the wait (a chip gone) ends it: the loss was logged.
    for (int waited = 0; replyRing.count() < bytes && waited < kReplyWaitMs && !quickRfStopped && serialPort.isOpen();
         waited += kPollMs) {
        // Set again in each round, because QuickRFEnd can run during the delay and clears the flag
        // while a register read is still waiting.
        waitingReply = true;
        delayMsWhileOpen(kPollMs, &serialPort);
    }
    // Tested before the stop conditions, so a reply completed during the last poll is still handed
    // over.
    if (replyRing.count() >= bytes)
        return replyRing.read(bytes);
    if (quickRfStopped || !serialPort.isOpen())
        return QByteArray();  // End has taken over, or the port is gone
    LogRf(QStringLiteral("Wait response timeout %1").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
    return QByteArray();
}

// An empty result can mean a failed send, no reply in time, a stop, or automatic mode, where no
// reply is awaited. Callers cannot tell these apart.
QByteArray Velmora::SendDtmAndWait(const QByteArray &bytes)
{
    // A late reply to an earlier command must not be taken for this one's.
    if (!quickRfAutoMode)
        ClearRxBuffer();
    // The send stands first in the condition: in automatic mode the command still goes out, and
    // only the wait is left out.
    if (!SendTestCommand(bytes) || quickRfAutoMode)
        return QByteArray();
    const QByteArray reply = WaitRfReply(2);
    if (!reply.isEmpty())
        LogRf(QStringLiteral("response: %1").arg(QString::fromLatin1(reply.toHex(' '))));
    return reply;
}

// Composes the whole plan from the page first, then sends it step by step. QuickRFEnd can run
// inside each step's wait; quickRfStarting tells it so, and quickRfStopped brings the news back
// here.
void Velmora::QuickRFStart()
{
    receiveBuf.clear();
    QuickRf::Inputs in;
    in.phy = ui.phyComboBox->currentText();
    in.mode = ui.rfModeComboBox->currentText();
    in.channel = ui.rfFreqLineEdit->text();
    in.length = ui.rfLenLineEdit->text();
    in.packetType = ui.rfPktLineEdit->text();
    in.tpCal = ui.rfTpCalLineEdit->text();
    in.freqOffset = ui.rfFreqOffLineEdit->text();
    in.xtal = ui.rfXtalCapLineEdit->text();
    in.power = ui.rfPowerLineEdit->text();
    // The script code is read as binary digits, so "10" gives 2; a text that is not binary gives
    // 0.
    const QuickRf::Plan plan =
        QuickRf::StartSequence(in, quint8(quickScriptCodes.value(QStringLiteral("[Test_Transmitter_Command]")).toInt(nullptr, 2)));
    // The port is tested last, so "Device not connected" is logged only for a plan that could have
    // been sent. A plan with neither error nor steps ends without a message.
    if (!plan.error.isEmpty() || plan.steps.isEmpty() || !QuickRfPortReady()) {
        if (!plan.error.isEmpty())
            util.AppendColorLog(ui, plan.error, colorError);
        waitingReply = false;
        return;
    }
    // A TX mode resets only its own result field. The other modes start with an empty ring, a zero
    // reply count and four blank result fields, so old results cannot pass for new ones.
    if (in.mode.startsWith(QLatin1String("TX"))) {
        ui.tpcalLineEdit->clear();
    } else {
        ClearRxBuffer();
        dtmReplyCount = 0;
        for (QLineEdit *e : {ui.countLineEdit, ui.foffLineEdit, ui.rssiLineEdit, ui.carrSensLineEdit})
            e->clear();
    }
    // Remembered so that End closes the test that was started, even if the mode box has been
    // changed since.
    quickRfStartedMode = in.mode;
    // Must be down before the first step: WaitRfReply gives up at once while it is set.
    quickRfStopped = false;
    quickRfStarting = true;
    for (const QuickRf::Step &step : plan.steps) {
        // The reply is logged by the call and not looked at here; a step that times out does not
        // end the sequence.
        SendDtmAndWait(step.bytes);
        if (quickRfStopped)
            break;
    }
    // Lowered as soon as the loop is over, so that a later End does not leave a stop request that
    // nobody is waiting for.
    quickRfStarting = false;
    if (quickRfStopped) {
        // End ran inside one of the waits and has ended the test: send nothing more.
        quickRfStopped = false;
        waitingReply = false;
        quickRfAutoMode = false;
        return;
    }
    if (in.mode.endsWith(QLatin1String("AUTO"))) {
        // Raised only after the steps, since SendDtmAndWait neither clears the ring nor waits
        // while it is set. The loop below then works through the reports that have already
        // arrived.
        quickRfAutoMode = true;  // the chip's reports are shown as they come
        while (ParseDtmReply()) {
        }
    } else
        waitingReply = false;
}

// Sends the end sequence of the started test, or of the mode shown in the box when none is
// recorded. With the port closed nothing is sent, but the state below is reset all the same.
void Velmora::QuickRFEnd()
{
    // True means this call runs inside one of the waits of QuickRFStart.
    const bool interruptsStart = quickRfStarting;
    const QString mode = quickRfStartedMode.isEmpty() ? ui.rfModeComboBox->currentText() : quickRfStartedMode;
    if (QuickRfPortReady()) {
        // Lowered before the steps so that SendDtmAndWait drops pending reports and waits for real
        // replies. Other AUTO modes keep the flag until the end of this function, and their steps
        // go out without a wait.
        if (mode.startsWith(QLatin1String("RX")) && mode.endsWith(QLatin1String("AUTO")))
            quickRfAutoMode = false;
        QString summary;
        for (const QuickRf::Step &step : QuickRf::EndSequence(mode).steps) {
            const QByteArray reply = SendDtmAndWait(step.bytes);
            int value = 0;
            // Without a value the result field and the summary stay as they are, and the next step
            // follows.
            if (!QuickRf::ReplyValue(step.result, reply, &value))
                continue;
            const QString text = QString::number(value);
            switch (step.result) {
            case QuickRf::Result::Tpcal:
                ui.tpcalLineEdit->setText(text);
                break;
            case QuickRf::Result::Count:
                ui.countLineEdit->setText(text);
                break;
            case QuickRf::Result::Foff:
                ui.foffLineEdit->setText(text);
                break;
            case QuickRf::Result::Rssi:
                ui.rssiLineEdit->setText(text);
                break;
            // Takes each result kind not listed above, so a new kind needs its own case or it
            // shows up in this field.
            default:
                ui.carrSensLineEdit->setText(text);
                break;
            }
            summary += QStringLiteral("%1: %2 ").arg(QuickRf::ResultLabel(step.result), text);
        }
        // An RX burst test gets its separator and log entry even when no value was read.
        if (!summary.isEmpty() || (mode.startsWith(QLatin1String("RX")) && mode.endsWith(QLatin1String("BURST_TEST")))) {
            util.LogSeparator(ui);
            LogRf(summary);
        }
    }
    if (mode.startsWith(QLatin1String("RX"))) {
        ClearRxBuffer();
        dtmReplyCount = 0;
    }
    // An empty mode sends the next End back to the mode box and lifts the RX_AUTO lock on register
    // reads.
    quickRfStartedMode.clear();
    quickRfAutoMode = false;
    waitingReply = false;
    // Must come after the end sequence: set earlier, it would make the waits for End's own replies
    // return at once.
    if (interruptsStart)
        quickRfStopped = true;  // Start, waiting below us, sends nothing more
}

// Writes *value only when it returns true. On failure the caller's variable is unchanged and the
// reason, apart from an End during the wait, is in the log.
bool Velmora::QuickRfReadRegister(quint32 address, quint32 *value, bool showValue)
{
    // The reply is recognised only by its six bytes, so leftovers in the ring would be read as the
    // register's value.
    ClearRxBuffer();
    if (!SendTestCommand(QuickRf::RegReadCommand(address)))
        return false;
    const QByteArray reply = WaitRfReply(6);
    if (reply.isEmpty())
        return false;
    const QuickRf::RegReply r = QuickRf::RegReadReply(reply);
    if (r.kind != QuickRf::RegReply::Kind::Value) {
        // The boot loader's text is no register value: the value field keeps its text.
        const QByteArray all = reply + replyRing.read(replyRing.count());
        // By length: a zero byte in the chip's answer must not cut the text shown.
        const QString answer = QString::fromLatin1(all.constData(), all.size()).trimmed();
        util.AppendColorLog(ui,
                            (r.kind == QuickRf::RegReply::Kind::Refused ? QStringLiteral("Register read refused: \"%1\"")
                                                                         : QStringLiteral("Register read answered without a value: \"%1\""))
                                .arg(answer),
                            colorError);
        return false;
    }
    *value = r.value;
    // Padded to eight hex digits: 0x1F is shown as 0000001f.
    const QString text = QStringLiteral("%1").arg(*value, 8, 16, QLatin1Char('0'));
    LogRf(QStringLiteral("regVal: 0x%1").arg(text));
    if (showValue)
        ui.regValLineEdit->setText(text);
    return true;
}

namespace {
// Logs a message naming the field when its text does not parse, so callers can chain several reads
// with || and stop at the first bad one.
bool readRegField(Utility &util, Ui_MainWindow &ui, QLineEdit *field, const QString &label, quint32 *value)
{
    if (QuickRf::ParseRegWord(field->text(), value))
        return true;
    util.AppendColorLog(ui, QStringLiteral("%1 \"%2\" is not 1 to 8 hex digits").arg(label, field->text()), colorError);
    return false;
}
}  // namespace

void Velmora::QuickRFRegRead()
{
    // receiveBuf is emptied only if reChecksum matches somewhere in it; otherwise its content
    // stays.
    if (reChecksum.indexIn(QString::fromLatin1(receiveBuf.constData(), receiveBuf.size())) >= 0)
        receiveBuf.clear();
    if (quickRfStartedMode == QLatin1String("RX_AUTO")) {
        // The chip's automatic reports would be taken for the register's bytes.
        util.AppendColorLog(ui, QStringLiteral("Register read refused while RX_AUTO runs: press End first"), colorError);
        return;
    }
    quint32 address = 0, value = 0;
    if (!readRegField(util, ui, ui.regAddrLineEdit, QStringLiteral("Register address"), &address) || !QuickRfPortReady())
        return;
    QuickRfReadRegister(address, &value);
}

// Allowed while RX_AUTO runs, unlike the read, because it takes no reply from the ring.
void Velmora::QuickRFRegWrite()
{
    if (reChecksum.indexIn(QString::fromLatin1(receiveBuf.constData(), receiveBuf.size())) >= 0)
        receiveBuf.clear();
    quint32 address = 0, value = 0;
    if (!readRegField(util, ui, ui.regAddrLineEdit, QStringLiteral("Register address"), &address) ||
        !readRegField(util, ui, ui.regValLineEdit, QStringLiteral("Register value"), &value))
        return;
    // No answer is awaited: the TX line in the log shows that the bytes went to the port, not that
    // the chip accepted them.
    SendTestCommand(QuickRf::RegWriteCommand(address, value));
}

// Changes some bits of a register by reading it, merging the field and writing the result back, so
// it needs a working read and is refused during RX_AUTO.
void Velmora::QuickRFRegWriteSub()
{
    if (reChecksum.indexIn(QString::fromLatin1(receiveBuf.constData(), receiveBuf.size())) >= 0)
        receiveBuf.clear();
    quint32 address = 0, field = 0, current = 0, result = 0;
    bool okHigh = false, okLow = false;
    const int high = ui.regAddrHighbitLineEdit->text().trimmed().toInt(&okHigh);
    const int low = ui.regAddrLowBitLineEdit->text().trimmed().toInt(&okLow);
    if (!readRegField(util, ui, ui.regAddrLineEdit, QStringLiteral("Register address"), &address) ||
        !readRegField(util, ui, ui.regValLineEdit_2, QStringLiteral("Bit field value"), &field))
        return;
    QString error;
    // A trial on the value 0: it checks the bit numbers and the field before anything is sent. Its
    // result is replaced by the real merge further down.
    if (!okHigh || !okLow || !QuickRf::FieldWrite(0, high, low, field, &result, &error)) {
        util.AppendColorLog(ui, error.isEmpty() ? QStringLiteral("Bit numbers must be decimal") : error, colorError);
        return;
    }
    if (quickRfStartedMode == QLatin1String("RX_AUTO")) {
        util.AppendColorLog(ui, QStringLiteral("Register read refused while RX_AUTO runs: press End first"), colorError);
        return;
    }
    // The field goes into the register's present value, read now; the value field keeps
    // what it shows, so a following plain Write does not put the old value back.
    if (!QuickRfPortReady() || !QuickRfReadRegister(address, &current, false))
        return;
    // The return value can be ignored: bit numbers and field already passed the trial, and only
    // the register value differs.
    QuickRf::FieldWrite(current, high, low, field, &result, &error);
    SendTestCommand(QuickRf::RegWriteCommand(address, result));
}

void Velmora::QuickRFRegRunPreset()
{
    const QString name = ui.rfPresetComboBox->currentText().trimmed();
    if (name.isEmpty()) {
        util.AppendLog(ui, QStringLiteral("preset csv file is not selected!"));
        return;
    }
    // Presets live in the program's "rfpresets" folder, whatever the chooser's text says.
    QString fileName = QFileInfo(name).fileName();
    // The chooser may show the name with or without its suffix: "a" and "a.csv" both lead to
    // a.csv.
    if (!FileNames::hasSuffix(fileName, QStringLiteral("csv")))
        fileName += QLatin1String(".csv");
    QByteArray text;
    QString why;
    bool opened = false;
    if (!WholeFile::read(appDirPath + QStringLiteral("/rfpresets/") + fileName, &text, &why, &opened)) {
        util.AppendLog(ui, opened ? QStringLiteral(" Error:") + why : QStringLiteral("preset csv file load failed!"));
        return;
    }
    // CR LF, LF and a CR alone each end a line, as in the command description files.
    const QStringList lines = QString::fromUtf8(text)
                                  .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!QuickRfPortReady())
        return;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('\\')))
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        quint32 address = 0, value = 0;
        // A line needs exactly two hex words, address and value: "40000000,1F" is taken, while a
        // trailing comma makes a third field and the line is skipped.
        if (f.size() != 2 || !QuickRf::ParseRegWord(f.at(0), &address) || !QuickRf::ParseRegWord(f.at(1), &value)) {
            util.AppendColorLog(ui, QStringLiteral("csv file line.%1 format error! Skip...").arg(i + 1), colorError);
            continue;
        }
        // The page follows the run, so afterwards the two fields hold the last pair and a plain
        // Write would repeat it.
        ui.regAddrLineEdit->setText(f.at(0).trimmed());
        ui.regValLineEdit->setText(f.at(1).trimmed());
        // A malformed line is skipped, but a failed write ends the run; the registers written
        // before it keep their new values.
        if (!SendTestCommand(QuickRf::RegWriteCommand(address, value))) {
            util.AppendColorLog(ui, QStringLiteral("Preset stopped at line %1: the write failed").arg(i + 1), colorError);
            return;
        }
        // No reply is awaited between writes, so this pause is what spaces them.
        util.DelayMs(50);
    }
}
