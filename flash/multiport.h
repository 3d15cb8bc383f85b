// Multi-port writing: one worker thread per chip, each with its own serial port.
//
// A worker opens, uses, closes and deletes its port inside its own run(), so the port,
// its receive side and every wait live on the worker's thread; it talks through the
// same boot-loader command layer as the single-port path (BootLink, whose reply state
// is per thread). Only the worker's one report crosses to the GUI thread, queued.
// Stopping: requestInterruption() makes every wait give up at its next 1 ms poll.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include "app/types.h"
#include "flash/flashcommon.h"
#include "image/hexpack.h"
#include "link/bootlink.h"

class BootLink;

namespace multiport {

// One image part of a write job.
struct FwBinBlock {
    QByteArray binCmd;  // "<prefix>bin <i> <flash addr> <size text> <addr text>"
    QByteArray binImg;  // the part's bytes
    QByteArray binChk;  // byte sum, lower-case hex (the link sends it as 8 digits)
};

// What one writer sends: the count announcement, every part, the register writes.
struct FwWriteJob {
    QByteArray numCmd;
    QList<FwBinBlock> blocks;
    QList<QByteArray> regCmds;
};

// The image of a multi-port write as the page names it: a plain Intel-HEX file (".ihex"
// converted in memory) whose parts go in file order, the first at the page's flash
// address (FLA_ADDR), each later one placed as buildWriteJob places it.
struct Image {
    HexPackList parts;  // empty when refused
    quint32 flashStart = 0;
    QString summary;    // what the page shows: each part and its flash address, or the refusal
    QString error;      // why it cannot be written, naming the file or the setting; empty when it can
};
Image readImage(const QString &path, const QString &flashAddrText);

// The job for a plain HEX image: parts placed from `flashStart`, each on a 4 KB
// boundary after the previous one (imagewriter::nextPlainAddr, the rule the image
// summary and the single-port writer use). `prefix` is "cp" (M0) or "ap" (M4).
FwWriteJob buildWriteJob(const HexPackList &parts, const QString &prefix, quint32 flashStart);

// The erase command of the multi-port erase size ("512k", "256k", "4k", "32k", "64k"):
// the word, the address and a blank, as the boot loader takes every erase. The block
// erases need the address; the 512 KB and 256 KB erases start at 0 without one. Empty
// when the size is unknown or the address is missing where needed or not 1 to 8 hex
// digits (no sign, no "0x"); the address goes out as the number it reads as.
QString eraseCommand(const QString &sizeText, const QString &addressText);

// "write<addr> <value> " for each ADDRESS/VALUE pair whose cells both hold text: first
// pair of the "ALL" row, first pair of the port's row, then the second pairs.
QList<QByteArray> regCommands(const QStringList &allRow, const QStringList &portRow);

// Why a row's register cells (ADDRESS, VALUE, ADDRESS, VALUE) cannot go into "write"
// commands as they stand: an ADDRESS cell that breaks the word address rule of the pack
// and the register table (cfgpack::readAddress: an efuse block's address is no word), a
// VALUE cell that is not 1 to 8 hex digits. Empty when none does; `rowName` names the row
// ("ALL" or its port row).
// Judged before any port is opened.
QString regCellsProblem(const QStringList &cells, const QString &rowName);

class Worker;

// Asks every worker to stop and waits for them, all together no longer than `limitMs`
// (a port's open() or a driver call cannot be interrupted). A worker still running
// then is let go: it loses its parent and its connections and deletes itself when its
// thread ends. Returns how many were let go.
int stopWorkers(const QList<QPointer<Worker>> &workers, int limitMs);

// The common part of both workers: port set-up, one report, clean stop.
class Worker : public QThread {
    Q_OBJECT

public:
    explicit Worker(QObject *parent = nullptr);
    ~Worker() override;

    // Port name or device path ("COM3", "/dev/ttyUSB0", a pseudo-terminal).
    void setPortName(const QString &name) { portName = name; }
    QString port() const { return portName; }
    // Reply wait in 1 ms polls (the checksum prompt gets twice as many).
    void setTimeoutCount(int count) { timeoutCount = count; }

signals:
    void message(FW_REPORT report);

protected:
    void run() override;
    // The job on an open link; returns the outcome text after "<port>: " and the flag.
    virtual FW_REPORT work(BootLink &link) = 0;
    FW_REPORT outcome(bool success, const char *text) const;
    // A step that failed, in the link's one wording per cause (failText): "<port>: <step>
    // refused!", "... timed out!", "... cut off: serial port lost!", "... not sent!".
    FW_REPORT failed(const char *step, WaitEnd end) const;
    FW_REPORT failed(const char *step, flashcommon::Reply r) const;

private:
    QString portName;
    int timeoutCount = 0;
};

class FlashEraser : public Worker {
    Q_OBJECT

public:
    using Worker::Worker;
    void setEraseCmd(const QString &cmd) { eraseCmd = cmd; }

protected:
    FW_REPORT work(BootLink &link) override;

private:
    QString eraseCmd;
};

class FlashWriter : public Worker {
    Q_OBJECT

public:
    using Worker::Worker;
    // The job is copied: each writer owns what it sends.
    void setJob(const FwWriteJob &j) { job = j; }

protected:
    FW_REPORT work(BootLink &link) override;

private:
    FwWriteJob job;
};

}  // namespace multiport
