// Records what the console run asks of the window, and answers as a scripted chip would.
#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "app/console_host.h"

class FakeHost : public ConsoleHost {
public:
    QStringList out;    // printed lines
    QStringList calls;  // operations in order
    ConsoleMergeInputs lastMerge;

    // Scripted outcomes.
    QStringList ports = {"COM3", "COM4"};
    bool open = false;
    bool lost = false;  // the port went away during the failed step
    QString openName;
    int replyResult = 0;
    int baudResult = 0;
    int writeResult = 0;
    int mergeResult = 0;
    int generateResult = 0;
    int eraseResult = 0;
    int targetResult = 0;  // the image files' read and check
    int keysResult = 0;    // its efuse key check
    int packLineResult = 0; // its judgement of the pack line the write writes
    int laterResult = 0;  // CSV load, efuse check, command, flash read, key files

    // Records the call and answers with its scripted outcome.
    int call(const QString &what, int result)
    {
        calls << what;
        return result;
    }

    void print(const QString &line) override { out << line; }
    QStringList knownBaudRates() const override
    {
        return {"1500000", "1000000", "500000", "250000", "115200", "76800", "38400", "9600"};
    }
    void versionLog() override { out << "Tool version: V3.1.0"; }
    QString startup;  // the settings file's start-up failure
    QString startupProblem() const override { return startup; }
    void setChipVersion(const QString &d) override { calls << "setChipVersion(" + d + ")"; }
    int generateHexf(const QString &r, const QString &p) override
    {
        return call("generateHexf(" + r + "," + p + ")", generateResult);
    }
    void forceUnlock() override { calls << "forceUnlock"; }
    bool portOpen() const override { return open; }
    bool portLost() override { return lost; }
    bool portOpenAs(const QString &name) const override { return open && name == openName; }
    void openPort(const QString &name) override
    {
        calls << "openPort(" + name + ")";
        if (ports.contains(name)) {
            open = true;
            openName = name;
        }
    }
    void dwcConnect(const QString &port, const QString &word) override
    {
        calls << "dwcConnect(" + port + "," + word + ")";
        if (ports.contains(port)) {
            open = true;
            openName = port;
        }
    }
    void setAppAddr(const QString &a) override { calls << "setAppAddr(" + a + ")"; }
    int merge(const ConsoleMergeInputs &in) override
    {
        calls << "merge";
        lastMerge = in;
        return mergeResult;
    }
    int efuseCheck() override { return call("efuseCheck", laterResult); }
    void sendReadReg(const QString &a) override { calls << "sendReadReg(" + a + ")"; }
    int checkReply() override { return replyResult; }
    void selectEraseType1() override { calls << "selectEraseType1"; }
    int eraseAt(const QString &i) override { return call("eraseAt(" + i + ")", eraseResult); }
    int erase() override { return call("erase", eraseResult); }
    int checkImageFile(const QString &p) override
    {
        return call("checkImageFile(" + p + ")", targetResult);
    }
    int checkWriteKeys(const QString &p) override { return call("checkWriteKeys(" + p + ")", keysResult); }
    int checkPackLine() override { return call("checkPackLine", packLineResult); }
    int commandResult = 0;       // the --cmd inputs' judgement
    bool commandWrites = false;  // the command writes into the chip (a dump log copied back)
    int checkCommand(const QString &t, bool *writes) override
    {
        *writes = commandWrites;
        return call("checkCommand(" + t + ")", commandResult);
    }
    int mapResult = 0;  // the run's map of its writes on the chip
    ConsoleRunMap lastMap;
    int judgeRunMap(const ConsoleRunMap &run) override
    {
        lastMap = run;
        return call("judgeRunMap", mapResult);
    }
    // Holding and committing the builds' files is the window's: recorded only as a count.
    int commits = 0;
    void holdBuildOutputs() override {}
    int commitBuildOutputs() override
    {
        ++commits;
        return 0;
    }
    int resourceResult = 0;  // a -B file's read
    int identifyResult = 0;  // the chip's answer to what it is
    int buildResult = 0;     // the build of a plain-HEX write's image
    int checkResourceFile(const QString &p) override { return call("checkResourceFile(" + p + ")", resourceResult); }
    int identify() override { return call("identify", identifyResult); }
    int buildWriteImage(const QString &r, const QString &p) override
    {
        return call("buildWriteImage(" + r + "," + p + ")", buildResult);
    }
    // The model the identified chip reports; its names follow the window's rule: beside the
    // application, the "_merge" form written as it stands, the image's only with its CRC.
    QString chipDigits = "3802";
    ConsoleBuildNames chipBuildOutputs(const QString &appPath) const override { return namesFor(appPath, {chipDigits}); }
    ConsoleBuildNames buildOutputs(const QString &appPath) const override
    {
        return namesFor(appPath, {"3802", "3820", "3830"});
    }
    static ConsoleBuildNames namesFor(const QString &appPath, const QStringList &digits)
    {
        ConsoleBuildNames names;
        for (const QString &d : digits) {
            const QString stem = appPath.left(appPath.lastIndexOf('.')) + "_QMX" + d;
            names.replaced << stem + "_merge.hexf";
            names.unstamped << stem + ".hexf";
        }
        return names;
    }
    // Intervals "start-end" in hex.
    QString eraseIntervalsProblem(const QString &intervals) const override
    {
        static const QRegularExpression interval("^[0-9A-Fa-f]+-[0-9A-Fa-f]+(\\+[0-9A-Fa-f]+-[0-9A-Fa-f]+)*$");
        return interval.match(intervals).hasMatch() ? QString() : "not valid: " + intervals;
    }
    int changeBaud(const QString &r) override { return call("changeBaud(" + r + ")", baudResult); }
    int loadCfgLine(const QString &l, const QString &p) override
    {
        return call("loadCfgLine(" + l + "," + p + ")", laterResult);
    }
    void setLowWrite() override { calls << "setLowWrite"; }
    int writeWithMac(const QString &r, const QString &p, const QString &m) override
    {
        return call("writeWithMac(" + r + "," + p + "," + m + ")", writeResult);
    }
    int writeHexf(const QString &r, const QString &p) override
    {
        return call("writeHexf(" + r + "," + p + ")", writeResult);
    }
    int writeHex(const QString &r, const QString &p) override
    {
        return call("writeHex(" + r + "," + p + ")", writeResult);
    }
    void saveLog() override { calls << "saveLog"; }
    int writeCmd(const QString &t) override { return call("writeCmd(" + t + ")", laterResult); }
    int readFlash(const QString &r) override { return call("readFlash(" + r + ")", laterResult); }
    int generateCsv(const QString &l, const QString &p, int m) override
    {
        return call(QStringLiteral("generateCsv(%1,%2,%3)").arg(l, p).arg(m), laterResult);
    }
};
