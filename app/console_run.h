// The console run: a fixed sequence of steps, each guarded by its option, that merges
// images, connects to a chip, checks its command mode, erases, changes the baud rate,
// loads a CSV pack, writes an image, runs a command, reads flash and generates key
// files, printing one result line per device step.
#pragma once

#include <QCommandLineParser>
#include <functional>

#include "app/console_host.h"

namespace ConsoleExit {
enum Code {
    Ok = 0,
    Rejected = 1,  // the command line or an input file was refused before anything ran
    Failed = 2,    // a device or build step failed
};
}

class ConsoleRun {
public:
    ConsoleRun(const QCommandLineParser &parser, ConsoleHost &host);

    // Performs every step and returns the process exit code.
    int run();

private:
    bool isSet(const char *name) const;
    QString value(const char *name) const;
    void print(const QString &line) { host_.print(line); }
    void printResult(bool success, int code, const QString &message);
    int failDevice(const QString &line);
    // The exit code, after a line naming the loss when a device step failed on a lost port.
    int namingLoss(int exitCode);

    bool checkValues();
    bool checkPartners();
    int checkGenerate();
    int checkMerge();
    int checkResource(int row, const QString &path);
    int checkBuildOutputs();
    int checkChipBuildOutputs();
    int judgeBuildOutputs(const std::function<ConsoleBuildNames(const QString &app)> &names);
    int buildFailed(int code, const QString &message);
    int stepGenerate();
    int stepMerge();
    int stepConnect();
    int stepIdentify();
    int stepBuildWriteImage();
    int stepCmdMode();
    int stepErase();
    int stepBaud();
    int stepCsv();
    int checkCsv();
    int reloadCsv();
    int stepWriteTarget();
    int stepWriteKeys();
    int refusePackLine();
    // The write target refused: its line names -w, its file and `why` (after the file).
    int refuseWriteTarget(int code, const QString &why = QString());
    QString configMissingLine() const;
    QString configInvalidLine() const;
    int stepWrite();
    int checkMac();
    int checkCommand();
    int stepJudgeMap();
    int stepCommitOutputs();

    const QCommandLineParser &parser_;
    ConsoleHost &host_;
    ConsoleMergeInputs merge_;  // what checkMerge collected for stepMerge
    bool identified_ = false;   // the chip told what it is: the run's map can be judged
    bool commandWrites_ = false;  // --cmd writes into the chip (a dump log copied back)
};
