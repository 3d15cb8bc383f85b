// What the console run needs of the (hidden) main window. The window's adaptor forwards
// each call to the Console* methods of Velmora; tests stand in a recording fake, so the
// run's order, lines and exit codes are checked without a window or a chip.
#pragma once

#include <QString>
#include <QStringList>

// The HEX Merge page's resource rows: the most -B files a merge takes.
constexpr int kMergeResourceRows = 5;

struct ConsoleMergeInputs {
    int deviceMode = 0;  // index of the OTA mode list: SH, SN, DH, DN, NO, SLB
    QString bootPath;
    QString appPath;
    QStringList resourceFiles;
    QStringList resourceAddrs;  // one per file: the address of a .bin, empty for a .hex
    int encryptMode = 0;        // 0 none, 1 chip, 2 given IV, 3 mic
    QString ivText;             // 13 characters in mode 2
};

// What a build of an application is known by, for one chip model.
struct ConsoleBuildNames {
    // Files it writes under these names as they stand (the "_merge" forms): it would
    // replace them.
    QStringList replaced;
    // Its image's name without the CRC-32 the build puts into it ("{app}_{model}.hexf"):
    // never written by the build, only by a plain write's build or an earlier tool.
    QStringList unstamped;
};

// What a console run writes into the chip beside the image of -w, for the map judged
// before its first change.
struct ConsoleRunMap {
    QString writePath;        // -w; empty: no image
    QString macAddress, mac;  // --mac, when the write of -w carries it
    int eraseMode = -1;       // -e: 0, 1 or 2; -1 without an erase
    QString keptIntervals;    // -e 2: the -A intervals joined by "+"
    bool commandWrites = false;  // --cmd writes into the chip (a dump log's words, a calibration word)
};

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    // One line on standard output, in order with the log lines of the operations.
    virtual void print(const QString &line) = 0;
    // The rates the link can be switched to.
    virtual QStringList knownBaudRates() const = 0;

    virtual void versionLog() = 0;
    // Why the settings file could not be written at start-up; empty when it could.
    virtual QString startupProblem() const = 0;
    virtual void setChipVersion(const QString &digits) = 0;
    virtual void forceUnlock() = 0;

    virtual bool portOpen() const = 0;
    // True when the device went away during the last device step (its port lost).
    virtual bool portLost() = 0;
    // True when the open port is the one the user named (a port name or a device path).
    virtual bool portOpenAs(const QString &name) const = 0;
    virtual void openPort(const QString &name) = 0;
    virtual void dwcConnect(const QString &port, const QString &clockWord) = 0;
    virtual void setAppAddr(const QString &addr) = 0;
    virtual void sendReadReg(const QString &addr) = 0;
    virtual int checkReply() = 0;  // 0 when the chip answered "#OK>>:"
    virtual void selectEraseType1() = 0;
    virtual void setLowWrite() = 0;
    virtual void saveLog() = 0;

    // Every operation below returns the status of the window operation it ran
    // (RW_STATUS: 0 done); the run judges each step by it alone.
    virtual int generateHexf(const QString &runAddr, const QString &appPath) = 0;
    virtual int merge(const ConsoleMergeInputs &inputs) = 0;
    virtual int efuseCheck() = 0;
    virtual int eraseAt(const QString &intervals) = 0;
    virtual int erase() = 0;
    virtual int changeBaud(const QString &rate) = 0;
    virtual int loadCfgLine(const QString &lines, const QString &path) = 0;
    // Reads an image file the run names (the write's target, the merge's boot loader and
    // application, the application of --generateHexf) as its step will; the reader names
    // file and line when it refuses, and an image of no data is refused too. Nothing is
    // built, erased or configured before it passed.
    virtual int checkImageFile(const QString &path) = 0;
    // Reads a -B resource as the merge will (a ".bin" whole, anything else through the HEX
    // reader); refused, after the reader's line, when it cannot be read or holds no data.
    virtual int checkResourceFile(const QString &path) = 0;
    // Asks the chip on the open port what it is, writing nothing the run has not asked
    // for; every later build and write goes by the model it reports. 0 when it answered.
    virtual int identify() = 0;
    // Builds the packed image that the write of a plain Intel-HEX file sends, for the
    // identified chip; the next writeHex of that file sends it as built, unbuilt again.
    virtual int buildWriteImage(const QString &runAddr, const QString &appPath) = 0;
    // The names a build of this application image (the merge, the generation) goes by,
    // for every model the chip could report.
    virtual ConsoleBuildNames buildOutputs(const QString &appPath) const = 0;
    // The same for the model the identified chip reported.
    virtual ConsoleBuildNames chipBuildOutputs(const QString &appPath) const = 0;
    // Why the erase keeping these address intervals could not run (empty: it can).
    virtual QString eraseIntervalsProblem(const QString &intervals) const = 0;
    // The efuse key check of a packed image against the loaded pack, where the chip
    // needs one: run before the steps that erase or reconfigure the chip.
    virtual int checkWriteKeys(const QString &path) = 0;
    // The selected line of the loaded CSV pack, judged whole as the write will write it
    // (every cell's form and width, every address, every efuse pair); run before the port
    // opens, so a refused line leaves the chip untouched. Where its words land beside the
    // image is the run map's judgement.
    virtual int checkPackLine() = 0;
    // The inputs of the --cmd command line, judged before the port opens: a vekcmd
    // sub-command it knows, the hex addresses of a dump, and the dump log a copy writes
    // back (read whole and judged now; the copy writes these words). 0 when it can run;
    // *writesChip tells whether it writes into the chip (the run's map then holds it).
    virtual int checkCommand(const QString &text, bool *writesChip) = 0;
    // The map of everything the run writes into the identified chip (flash/chipmap.h):
    // the image of -w as its write will send it, the pack line, the MAC, a dump log's
    // words, and what the erase leaves, each inside a region of the chip and none over
    // another, and the erase intervals within its flash. 0 when it holds; 1 after the
    // refusal's line.
    virtual int judgeRunMap(const ConsoleRunMap &run) = 0;
    // From now on the builds of the run stage their files and hold them: they take their
    // names at commitBuildOutputs(), once every judgement held (a run that ends before
    // leaves every file as it was). 0 when every held file took its name.
    virtual void holdBuildOutputs() = 0;
    virtual int commitBuildOutputs() = 0;
    virtual int writeWithMac(const QString &runAddr, const QString &path, const QString &mac) = 0;
    virtual int writeHexf(const QString &runAddr, const QString &path) = 0;
    virtual int writeHex(const QString &runAddr, const QString &appPath) = 0;
    virtual int writeCmd(const QString &text) = 0;
    virtual int readFlash(const QString &request) = 0;
    virtual int generateCsv(const QString &lines, const QString &path, int otaMode) = 0;
};
