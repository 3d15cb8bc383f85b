// The window's names for the command layer; the work is BootLink's.
#include "app/velmora.h"
#include "link/bootlink.h"

int Velmora::SerialWrite(const QByteArray &data, int count, bool hexDisplay, bool lineEnd)
{
    return Link().serialWrite(data, count, hexDisplay, lineEnd);
}

void Velmora::SendUartaLine(const QString &line, bool logIt) { Link().sendUartaLine(line, logIt); }

int Velmora::WaitForReply(int rounds, QRegExp pattern, const QString &timeoutText)
{
    return Link().waitForReply(rounds, pattern, timeoutText);
}

int Velmora::CheckOkOrError() { return Link().checkOkOrError(); }
int Velmora::CheckImageRequest() { return Link().checkImageRequest(); }
int Velmora::CheckPrompt() { return Link().checkPrompt(); }
void Velmora::RemoveRxBytes(int n) { Link().removeRxBytes(n); }
void Velmora::ClearReceiveBuf() { receiveBuf.clear(); }

void Velmora::BeginWaitReply()
{
    replyWaitStack.append(qMakePair(waitingReply, quickRfAutoMode));
    waitingReply = true;
    quickRfAutoMode = false;
}

void Velmora::EndWaitReply()
{
    // Puts back what the matching begin found, so a wait inside an operation that was
    // already waiting does not switch its collection off.
    if (replyWaitStack.isEmpty()) {
        waitingReply = false;
        return;
    }
    const QPair<bool, bool> found = replyWaitStack.takeLast();
    waitingReply = found.first;
    quickRfAutoMode = found.second;
}

void Velmora::SendWriteCmd(QString address, QString value) { Link().sendWriteCmd(address, value); }

void Velmora::SendReadRegCmd(QString address) { Link().sendReadRegCmd(address, ui.otpSelCheckBox->isChecked()); }

void Velmora::SendReadRegRawCmd(QString address) { Link().sendReadRegRawCmd(address); }

void Velmora::SendWriteRegCmd(QString address, QString value) { Link().sendWriteRegCmd(address, value); }

void Velmora::SendSubWriteCmd(QString address, QString highBit, QString lowBit, QString value)
{
    Link().sendSubWriteCmd(address, highBit, lowBit, value);
}

QString Velmora::ReadRegValue(QString address)
{
    const RegRead r = Link().readRegValue(address);
    if (r.timedOut)
        return QString(QChar(1));
    return r.text;
}

bool Velmora::ReadChipRevision() { return Link().readChipRevision(); }

void Velmora::ReadRegWithLog(QString address)
{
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
