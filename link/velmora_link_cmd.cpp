// The window's names for the command layer; the work is BootLink's.
#include <QFile>
#include <QTableWidget>

#include "app/velmora.h"
#include "app/wholefile.h"
#include "link/bootlink.h"
#include "link/hexvalue.h"
#include "link/terminal.h"

int Velmora::SerialWrite(const QByteArray &data, int count, bool hexDisplay, bool lineEnd)
{
    // What the window sends is shown as sent only once the port has handed it on.
    return Link().serialWriteAndDrain(data, count, hexDisplay, lineEnd);
}

int Velmora::SendUartaLine(const QString &line, bool logIt)
{
    // Takes what stands between the first two quotes. A line without quotes gives an empty
    // payload, which is still written, with lineEnd set.
    const QString payload = line.section(QLatin1Char('"'), 1, 1);
    const Terminal::Encoded e = Terminal::Latin1(payload);
    // Refused before the write, so no part of the text goes out; the caller sees 1.
    if (!e.ok()) {
        logSink().error(Terminal::NotSent(QStringLiteral("UARTA"), e.error));
        return 1;
    }
    const int r = SerialWrite(e.bytes, e.bytes.size(), false, true);
    if (logIt && r == 0)
        logSink().log(QStringLiteral("UART TX ASCII: ") + payload, LogKind::Tx);
    return r;
}

int Velmora::WaitForReply(int rounds, QRegExp pattern, const QString &timeoutText)
{
    return Link().waitForReply(rounds, pattern, timeoutText);
}

int Velmora::CheckOkOrError() { return Link().checkOkOrError(); }
int Velmora::CheckImageRequest() { return Link().checkImageRequest(); }
int Velmora::CheckPrompt() { return Link().checkPrompt(); }
void Velmora::RemoveRxBytes(int n) { Link().removeRxBytes(n); }
void Velmora::ClearReceiveBuf()
{
    // The buffer holds the reply a running operation waits for.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("ClearReceiveBuf"), logSink());
    // When the hold is not granted the buffer stays as it is, so a caller cannot count on finding
    // it empty afterwards.
    if (hold)
        receiveBuf.clear();
}

void Velmora::BeginWaitReply()
{
    // Both flags are saved as a pair because waits nest. Starting from (false, true), the outer
    // begin saves that and sets (true, false); an inner begin saves (true, false). The inner end
    // then leaves the outer wait on, and the outer end brings back (false, true). Each begin needs
    // its own end.
    replyWaitStack.append(qMakePair(waitingReply, quickRfAutoMode));
    waitingReply = true;
    quickRfAutoMode = false;
}

void Velmora::EndWaitReply()
{
    // Puts back what the matching begin found, so a wait inside an operation that was
    // already waiting does not switch its collection off.
    if (replyWaitStack.isEmpty()) {
        // An end without a begin has nothing to restore: it switches the waiting off and leaves
        // quickRfAutoMode alone.
        waitingReply = false;
        return;
    }
    const QPair<bool, bool> found = replyWaitStack.takeLast();
    waitingReply = found.first;
    quickRfAutoMode = found.second;
}

void Velmora::SendWriteCmd(QString address, QString value) { Link().sendWriteCmd(address, value); }

// The OTP box is read at the moment of the call, so changing it between two reads changes what the
// second one asks for.
void Velmora::SendReadRegCmd(QString address) { Link().sendReadRegCmd(address, ui.otpSelCheckBox->isChecked()); }

void Velmora::SendReadRegRawCmd(QString address) { Link().sendReadRegRawCmd(address); }

void Velmora::SendWriteRegCmd(QString address, QString value) { Link().sendWriteRegCmd(address, value); }

void Velmora::SendSubWriteCmd(QString address, QString highBit, QString lowBit, QString value)
{
    Link().sendSubWriteCmd(address, highBit, lowBit, value);
}

QString Velmora::ReadRegValue(QString address)
{
    // The one-character failure text stands for a reply without a readable value too,
    // so no caller takes an unreadable reply for the value 0.
    const RegRead r = Link().readRegValue(address);
    // The failure text is the character with code 1, not the digit "1" and not an empty string, so
    // a caller testing for emptiness would miss it.
    if (!r.ok)
        return QString(QChar(1));
    return r.text;
}

bool Velmora::ReadChipRevision() { return Link().readChipRevision(); }

void Velmora::ReadRegWithLog(QString address)
{
    // Declared ahead of the read so that it lasts until the method returns and covers the whole
    // exchange.
    ReplyWaitScope scope(&quickRfAutoMode);
    Link().readRegWithLog(address);
}

int Velmora::WriteRegAndVerify(QString address, QString value, bool logIt)
{
    return Link().writeRegAndVerify(address, value, logIt, ui.otpSelCheckBox->isChecked());
}

void Velmora::FlashResetEnable() { Link().flashResetEnable(); }
void Velmora::FlashReset() { Link().flashReset(); }
void Velmora::FlashWriteEnable() { Link().flashWriteEnable(); }
void Velmora::FlashWriteReserveData(QString value) { Link().flashWriteReserveData(value); }
void Velmora::FlashWriteReserve(int bytes) { Link().flashWriteReserve(bytes); }
void Velmora::FlashSectorErase4K() { Link().flashSectorErase4K(); }
void Velmora::FlashBlockErase32K() { Link().flashBlockErase32K(); }
void Velmora::FlashBlockErase64K() { Link().flashBlockErase64K(); }

int Velmora::SendCmdAndWait(const QByteArray &command, QString kind) { return Link().sendCmdAndWait(command, kind); }

int Velmora::SendImageWithChecksum(QByteArray block, bool checksumOn)
{
    return Link().sendImageWithChecksum(block, checksumOn);
}

// ---- single-image steps (image table rows) ----------------------------------------

namespace {

QString cellText(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // A table cell that was never filled has no item; it reads as empty text here instead of
    // ending in a null pointer.
    return item ? item->text() : QString();
}

}  // namespace

int Velmora::SendApnum(int count)
{
    // A count of 2 gives "apnum 2 ", with the blank after the number.
    const QByteArray cmd = "apnum " + QByteArray::number(count) + ' ';
    if (SerialWrite(cmd, cmd.size(), false, true) != 0) {
        logSink().info(QStringLiteral("Send apnum failed!"));
        return 1;
    }
    logSink().info(QStringLiteral("Send apnum successfully!"));
    // A wait that does not return 0 ends the step at once; otherwise the result is whatever
    // CheckOkOrError returns.
    if (WaitForReply(replyTimeout, rePrompt, QStringLiteral("Receive #OK or #ER timeout!")) != 0)
        return 1;
    return CheckOkOrError();
}

// The same write, wait and check as SendApnum, but a failed check is logged and returned as 1,
// where SendApnum passes the check's own value on.
int Velmora::SendCpnum(int count)
{
    const QByteArray cmd = "cpnum " + QByteArray::number(count) + ' ';
    if (SerialWrite(cmd, cmd.size(), false, true) != 0) {
        logSink().info(QStringLiteral(" Error:Send cpnum failed!"));
        return 1;
    }
    logSink().info(QStringLiteral("Send cpnum successfully!"));
    if (WaitForReply(replyTimeout, rePrompt, QStringLiteral(" Error:Receive #OK or #ER timeout!")) != 0)
        return 1;
    if (CheckOkOrError() != 0) {
        logSink().error(QStringLiteral(" Error:Cpnum failed!"));
        return 1;
    }
    logSink().success(QStringLiteral("Cpnum successfully!"));
    return 0;
}

int Velmora::SendApbin(int row)
{
    QTableWidget *t = ui.imgWriteTable;
    // Set before the write, from the same column 2 cell that goes into the command, so the flag
    // belongs to this row by the time a reply can arrive.
    binZeroFlag = HexValue::toU32OrZero(cellText(t, row, 2)) == 0;
    // The cells do not go out in table order: column 3 comes before column 2. With index 1 and
    // cells 2 to 4 holding 100, 200 and ABC, the command is "apbin 1 200 100 ABC".
    const QByteArray cmd = (QStringLiteral("apbin ") + QString::number(apImageIndex) + QLatin1Char(' ') +
                            cellText(t, row, 3) + QLatin1Char(' ') + cellText(t, row, 2) + QLatin1Char(' ') +
                            cellText(t, row, 4))
                               .toLatin1();
    if (SerialWrite(cmd, cmd.size(), false, true) != 0) {
        logSink().info(QStringLiteral("Send apbin failed!"));
        return 1;
    }
    logSink().info(QStringLiteral("Send apbin successfully!"));
    // The wait's result is not used: after a timeout too, CheckImageRequest decides what the step
    // returns.
    WaitForReply(replyTimeout, reImageRequest, QStringLiteral("Receive feedback timeout!"));
    return CheckImageRequest();
}

// Follows SendApbin, with the same column order but cpImageIndex as the index. The receive buffer
// is emptied directly, not through ClearReceiveBuf, which does so only if it is granted the hold.
int Velmora::SendCpbin(int row)
{
    QTableWidget *t = ui.imgWriteTable;
    binZeroFlag = HexValue::toU32OrZero(cellText(t, row, 2)) == 0;
    const QByteArray cmd = (QStringLiteral("cpbin ") + QString::number(cpImageIndex) + QLatin1Char(' ') +
                            cellText(t, row, 3) + QLatin1Char(' ') + cellText(t, row, 2) + QLatin1Char(' ') +
                            cellText(t, row, 4))
                               .toLatin1();
    // Emptied before the write, not after it: a chip that answers while the log line
    // below is shown would otherwise lose its answer.
    receiveBuf.clear();
    if (SerialWrite(cmd, cmd.size(), false, true) != 0) {
        logSink().info(QStringLiteral(" Error:Send cpbin failed!"));
        return 1;
    }
    logSink().info(QStringLiteral("Send cpbin successfully!"));
    // As in SendApbin, a timeout does not end the step here; the check that follows gives the
    // result.
    WaitForReply(replyTimeout, reImageRequest, QStringLiteral(" Error:Receive feedback timeout!"));
    return CheckImageRequest();
}

int Velmora::SendImageFile(int row)
{
    const QString path = cellText(ui.imgWriteTable, row, 1);
    // An empty path cell is refused along with a path that does not exist, before any read is
    // tried.
    if (path.isEmpty() || !QFile::exists(path)) {
        util.AppendLog(ui, QStringLiteral(" Error:File does not exist!"));
        return 1;
    }
    // Whole or not at all: a file too large to hold would otherwise go out as no bytes.
    QByteArray image;
    QString why;
    bool opened = false;
    // The opened flag tells two failures apart: a file that opened but was not read whole is
    // logged with the reason in why, one that did not open with a fixed text. Either way nothing
    // has been sent when 1 is returned.
    if (!WholeFile::read(path, &image, &why, &opened, ReadLimit::kImage)) {
        util.AppendLog(ui, opened ? QStringLiteral(" Error:") + why : QStringLiteral(" Error:Can not open image file!"));
        return 1;
    }
    return SendImageWithChecksum(image, true);
}
