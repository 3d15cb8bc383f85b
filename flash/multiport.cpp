/*
 * Writes or erases chips over several serial ports at once, each worker being a thread for one
 * port. Helpers first turn files and text fields into ready commands or a reason for refusal.
 * Worker::run opens the port, builds a BootLink in its own thread, calls the subclass's work and
 * emits one report, while FlashEraser and FlashWriter supply the dialogue. Cancelling goes through
 * the thread's interruption flag, which the link can ask through a hook. Call stopWorkers before
 * destroying running workers, as the destructor waits without a limit.
 */
#include "flash/multiport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QtDebug>

#include "app/chiptable.h"
#include "app/globals.h"
#include "app/hextext.h"
#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "flash/flashcommon.h"
#include "flash/imagewriter.h"
#include "image/hexsummary.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "link/bootlink.h"

namespace multiport {

using flashcommon::Reply;

namespace {
// The steps of a run go to the debug output (never the log view), for following a
// worker in a debugger or a captured session.
void trace(const QString &step) { qDebug().noquote() << step; }
}  // namespace

// Every refusal leaves parts empty and puts the reason in error; summary then holds a text to show
// in place of the image's own.
Image readImage(const QString &path, const QString &flashAddrText)
{
    Image img;
    auto refuse = [&img](const QString &why) {
        img.error = why;
        img.summary = why;
        return img;
    };
    if (path.trimmed().isEmpty()) {
        img.error = QStringLiteral("No image chosen");
        img.summary = QStringLiteral("filePath is empty");
        return img;
    }
    bool ok = false;
    img.flashStart = flashAddrText.trimmed().toUInt(&ok, 16);
    if (!ok)
        return refuse(QStringLiteral("FLA_ADDR \"%1\" is not a hexadecimal flash address (Settings: Start Flash address)")
                          .arg(flashAddrText));
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // A packed image's sections name their own flash addresses: placed from FLA_ADDR on,
    // they would land where its table does not say.
    if (suffix.startsWith(QLatin1String("hexf")) || suffix.startsWith(QLatin1String("hexo")))
        return refuse(QStringLiteral("%1 is a packed image: Multi_FW writes plain HEX images (write it on the "
                                     "Flash_Writer page)")
                          .arg(info.fileName()));
    const HexReadResult r = suffix == QLatin1String("ihex") ? HexVariants::readIhexFile(path) : readHexFile(path);
    if (r.status == HexReadResult::OpenFailed)
        return refuse(QStringLiteral("Cannot open HEX file %1").arg(path));
    if (!r.ok())
        return refuse(QStringLiteral("The HEX file is not valid: ") + r.error);
    // Without this test a file with no data would give a job that sends the announcement and no
    // blocks, yet ends as a success.
    if (r.parts.isEmpty())
        return refuse(QStringLiteral("The HEX file is not valid: %1 holds no data").arg(info.fileName()));
    img.parts = r.parts;
    img.summary = HexSummary::placedImageSummary(img.parts, img.flashStart, info.lastModified());
    return img;
}

// Prepares the commands and data a FlashWriter sends for the image. The first part goes to
// flashStart and each later one where nextPlainAddr puts it after the one before; a part's own
// address only fills the last field of its header. regCmds is not filled here.
FwWriteJob buildWriteJob(const HexPackList &parts, const QString &prefix, quint32 flashStart)
{
    FwWriteJob job;
    job.numCmd = (prefix + QStringLiteral("num ffffffff ")).toLatin1();
    quint32 flash = flashStart;
    for (int i = 0; i < parts.size(); ++i) {
        const HexPackPtr &p = parts.at(i);
        FwBinBlock b;
        b.binCmd = (prefix + QStringLiteral("bin ") + QString::number(i) + QLatin1Char(' ') + flashcommon::hex(flash) +
                    QLatin1Char(' ') + p->getSize() + QLatin1Char(' ') + p->getAddr())
                       .toLatin1();
        b.binImg = p->bytes();
        b.binChk = QByteArray::number(BootLink::byteSum(b.binImg), 16);
        job.blocks << b;
        flash = imagewriter::nextPlainAddr(flash, p->sizeValue());
    }
    return job;
}

// Returns an empty string for an unknown size or an unusable address, so test for that before
// sending. The address follows the word without a blank: 4k at "00001000" gives "era4k1000 ", and
// 512k with an empty field gives "er5120 ".
QString eraseCommand(const QString &sizeText, const QString &addressText)
{
    QString word;
    bool whole = false;  // the 512 KB and 256 KB erases start at 0 when no address is given
    if (sizeText == QLatin1String("512k") || sizeText == QLatin1String("256k")) {
        word = sizeText == QLatin1String("512k") ? QStringLiteral("er512") : QStringLiteral("er256");
        whole = true;
    } else if (sizeText == QLatin1String("4k")) {
        word = QStringLiteral("era4k");
    } else if (sizeText == QLatin1String("32k")) {
        word = QStringLiteral("er32k");
    } else if (sizeText == QLatin1String("64k")) {
        word = QStringLiteral("er64k");
    } else {
        return QString();
    }
    QString addr = addressText.trimmed();
    if (addr.isEmpty() && whole)
        addr = QStringLiteral("0");
    quint32 at = 0;
    if (!flashcommon::readHexAddress(addr, &at))
        return QString();
    return word + flashcommon::hex(at) + QLatin1Char(' ');
}

// Within each of the two pairs allRow goes before portRow, so if both name the same address there,
// the port's own value is written last. A pair with an empty or absent cell is skipped: address
// 1000 with value 1 gives "write1000 1 ", without a value nothing.
QList<QByteArray> regCommands(const QStringList &allRow, const QStringList &portRow)
{
    QList<QByteArray> out;
    for (int pair = 0; pair < 2; ++pair) {
        for (const QStringList *row : {&allRow, &portRow}) {
            const QString addr = row->value(2 * pair).trimmed();
            const QString value = row->value(2 * pair + 1).trimmed();
            if (!addr.isEmpty() && !value.isEmpty())
                out << (QStringLiteral("write") + addr + QLatin1Char(' ') + value + QLatin1Char(' ')).toLatin1();
        }
    }
    return out;
}

// Reports the first bad cell among the first four, which alternate address and value; index 3 is
// named VALUE 2. Empty cells pass, because regCommands skips a pair that lacks one.
QString regCellsProblem(const QStringList &cells, const QString &rowName)
{
    for (int c = 0; c < cells.size() && c < 4; ++c) {
        const QString cell = cells.at(c).trimmed();
        if (cell.isEmpty())
            continue;
        const bool address = c % 2 == 0;
        QString why;
        if (address) {
            // An efuse block's address is no register: a write there burns nothing.
            const cfgpack::Address a = cfgpack::readAddress(cell);
            if (a.kind == cfgpack::Address::Kind::Efuse || a.kind == cfgpack::Address::Kind::NoBlock)
                why = a.notWord();
            else if (a.kind != cfgpack::Address::Kind::Word)
                why = QStringLiteral("is not a word address (1 to 8 hex digits, a multiple of 4)");
        } else if (cell.size() > 8 || !HexText::IsHexDigits(cell)) {
            why = QStringLiteral("is not a word of 1 to 8 hex digits");
        }
        // Cell and reason are filled in by one call, so a "%5" typed into the cell is not taken
        // for a place marker.
        if (!why.isEmpty())
            return QStringLiteral(" Error:Multi-port row %1, %2 %3 \"%4\" %5!")
                .arg(rowName, address ? QStringLiteral("ADDRESS") : QStringLiteral("VALUE"))
                .arg(c / 2 + 1)
                .arg(cell, why);
    }
    return QString();
}

Worker::Worker(QObject *parent) : QThread(parent)
{
    // Queued connections need the type registered, as message is emitted from the worker's thread.
    qRegisterMetaType<FW_REPORT>("FW_REPORT");
}

// All workers are asked to stop before the first wait, so they wind down side by side, and one
// deadline covers them together: five workers with a limit of 2000 ms cost about 2000 ms at most,
// not 10000. Returns how many were let go.
int stopWorkers(const QList<QPointer<Worker>> &workers, int limitMs)
{
    for (const QPointer<Worker> &w : workers)
        if (w)
            w->requestInterruption();
    QDeadlineTimer deadline(limitMs);
    int letGo = 0;
    for (const QPointer<Worker> &w : workers) {
        if (!w || w->wait(deadline))
            continue;
        qWarning() << "multi-port worker of" << w->port() << "did not stop in time; left to end on its own";
        // Dropping the connections keeps a report emitted later from reaching the owner. Dropping
        // the parent keeps the owner's destruction from running ~Worker, which would block until
        // the thread ends.
        QObject::disconnect(w, &Worker::message, nullptr, nullptr);
        w->setParent(nullptr);
        ++letGo;
    }
    return letGo;
}

// Reached through deleteLater once the thread has ended, or with its owner after
// stopWorkers: a worker that is still running was let go before.
Worker::~Worker()
{
    // Destroying a QThread that is still running aborts the program, so this waits as long as it
    // takes.
    requestInterruption();
    wait();
}

FW_REPORT Worker::outcome(bool success, const char *text) const
{
    return HexText::MakeFwReport(success ? 1 : 0, portName + QLatin1String(text));
}

FW_REPORT Worker::failed(const char *step, WaitEnd end) const
{
    return HexText::MakeFwReport(0, portName + QStringLiteral(": ") + failText(end, QLatin1String(step)));
}

// Translates a Reply into the WaitEnd that failText takes. Meant for replies other than Ok, which
// would read as refused.
FW_REPORT Worker::failed(const char *step, Reply r) const
{
    WaitEnd end = WaitEnd::Refused;
    switch (r) {
    case Reply::Ok:
    case Reply::Refused:
        break;
    case Reply::NotSent:
        end = WaitEnd::NotSent;
        break;
    case Reply::TimedOut:
        // judgePrompt folds a cancelled wait into TimedOut, so the interruption flag is asked to
        // tell the two apart.
        end = isInterruptionRequested() ? WaitEnd::Cancelled : WaitEnd::TimedOut;
        break;
    case Reply::PortLost:
        end = WaitEnd::PortLost;
        break;
    }
    return failed(step, end);
}

// The port is created here because a QSerialPort has to be used in the thread it lives in. The
// inner block closes and destroys it before the final report is emitted, so a receiver may start
// another run on the same port.
void Worker::run()
{
    FW_REPORT report;
    {
        QSerialPort serial;
        serial.setPortName(portName);
        serial.setBaudRate(QSerialPort::Baud115200);
        serial.setStopBits(QSerialPort::OneStop);
        serial.setParity(QSerialPort::NoParity);
        if (!serial.open(QIODevice::ReadWrite)) {
            emit message(outcome(false, ": port open failed"));
            return;
        }
        // This thread's reply state (app/globals.h) starts clean for every run.
        replyTimeout = quint16(qBound(0, timeoutCount, 65535));
        waitingReply = true;
        receiveBuf.clear();
        echoPending = false;
        NullLogSink quiet;
        int chip = Chip::Qmx3802;  // a model without a line feed after commands
        BootLink link(&serial, &quiet, &chip);
        // Through this hook a stop request can reach the link while it is waiting for a reply.
        link.hooks().cancelled = [this] { return isInterruptionRequested(); };
        link.attachReceiver();
        report = work(link);
        link.detachReceiver();
        serial.close();
        waitingReply = false;
    }
    // A failure after a stop request may just be its result, so the text says so unless it already
    // does. A success keeps its text.
    if (!report.flag && isInterruptionRequested() && !report.text.endsWith(QLatin1String("stopped!")))
        report.text += QStringLiteral(" (stopped)");
    emit message(report);
}

FW_REPORT FlashEraser::work(BootLink &link)
{
    trace(QStringLiteral("erase before"));
    const Reply r = flashcommon::sendDirect(link, eraseCmd);
    if (r == Reply::Ok)
        return outcome(true, ": erase success");
    return failed("erase", r);
}

// The order is announcement, blocks, ufifo3, then register writes, and the first step not accepted
// ends the run. A refused register write is therefore reported as a failure although the whole
// image was accepted.
FW_REPORT FlashWriter::work(BootLink &link)
{
    trace(QStringLiteral("start"));
    BootLink::clearReceiveBuf();
    trace(QStringLiteral("numCmd before"));
    if (link.serialWrite(job.numCmd) != 0)
        return failed("num cmd", link.writeEnd());
    trace(QStringLiteral("numCmd Delay before"));
    if (const Reply r = flashcommon::judgePrompt(link); r != Reply::Ok)
        return failed("num cmd", r);

    for (int i = 0; i < job.blocks.size(); ++i) {
        const FwBinBlock &b = job.blocks.at(i);
        trace(QStringLiteral("binCmd %1 before").arg(i));
        if (link.serialWrite(b.binCmd) != 0)
            return failed("bin cmd", link.writeEnd());
        trace(QStringLiteral("binCmd Delay before"));
        const WaitEnd request = link.waitFor(replyTimeout, reImageRequest, &reErPrompt);
        // A refusal is not listed here because checkImageRequest below judges it from the reply
        // itself.
        if (request == WaitEnd::TimedOut || request == WaitEnd::PortLost || request == WaitEnd::Cancelled)
            return failed("bin cmd", request);
        if (link.checkImageRequest() != 0)
            return failed("bin cmd", WaitEnd::Refused);
        trace(QStringLiteral("binImgCmd before"));
        BlockStep step = BlockStep::Done;
        if (link.sendImageWithChecksum(b.binImg, true, &step) != 0) {
            // These three outcomes belong to the checksum exchange after the data; other failures
            // are reported as "img".
            const bool atChecksum = step == BlockStep::ChecksumNotSent || step == BlockStep::NoReply ||
                                    step == BlockStep::Refused;
            return failed(atChecksum ? "chksum" : "img", link.blockEnd(step));
        }
    }

    trace(QStringLiteral("loop after"));
    if (const Reply r = flashcommon::sendDirect(link, QStringLiteral("ufifo3 ")); r != Reply::Ok)
        return failed("uart setting", r);
    for (const QByteArray &cmd : job.regCmds) {
        if (const Reply r = flashcommon::sendDirect(link, QString::fromLatin1(cmd)); r != Reply::Ok)
            return failed("reg config", r);
    }
    return outcome(true, ": write success");
}

}  // namespace multiport
