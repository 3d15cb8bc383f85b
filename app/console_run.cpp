#include "app/console_run.h"

#include <QFileInfo>

#include "app/console_options.h"
#include "app/console_result.h"
#include "app/filenames.h"
#include "app/globals.h"

namespace {

// Sentinel for "go on with the next step".
constexpr int kContinue = -1;

bool isHex(const QString &text)
{
    bool ok = false;
    text.toULongLong(&ok, 16);
    return ok;
}

// A 32-bit value in hexadecimal (an address, a register).
bool isHex32(const QString &text)
{
    bool ok = false;
    return text.toULongLong(&ok, 16) <= 0xFFFFFFFFull && ok;
}

// The erase modes -e names: 0 the window's erase type, 1 the image's sectors with the
// write, 2 everything outside the -A intervals.
bool isEraseMode(const QString &text)
{
    bool ok = false;
    return text.toULongLong(&ok, 16) <= 2 && ok;
}

// The OTA modes -C names: the indices of the window's OTA mode list, "Single Has FCT" (0)
// to "tovra" (6).
constexpr qulonglong kLastOtaMode = 6;

bool isOtaMode(const QString &text)
{
    bool ok = false;
    return text.toULongLong(&ok, 16) <= kLastOtaMode && ok;
}

// --to as the window reads its time-out field: decimal, above 65535 counts as 65535.
quint16 timeoutRounds(const QString &text)
{
    const qulonglong v = text.toULongLong(nullptr, 10);
    return v > 0xFFFF ? quint16(0xFFFF) : quint16(v);
}

// Hex text with optional ':' separators, six bytes.
bool isMacValue(QString text)
{
    text.remove(QLatin1Char(':'));
    if (text.size() != 12)
        return false;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// A refused value's line: what is wrong, then the option and what it takes.
QString refusal(const QString &what, const QString &naming)
{
    return QStringLiteral("Error: %1 (%2), exiting the program").arg(what, naming);
}

}  // namespace

ConsoleRun::ConsoleRun(const QCommandLineParser &parser, ConsoleHost &host)
    : parser_(parser), host_(host)
{
}

bool ConsoleRun::isSet(const char *name) const
{
    return parser_.isSet(QString::fromLatin1(name));
}

QString ConsoleRun::value(const char *name) const
{
    return parser_.value(QString::fromLatin1(name));
}

void ConsoleRun::printResult(bool success, int code, const QString &message)
{
    if (!success)
        print(QString());
    print(ConsoleResult::line(consolePort, success, code, message));
}

int ConsoleRun::failDevice(const QString &line)
{
    print(line);
    host_.saveLog();
    return ConsoleExit::Failed;
}

int ConsoleRun::run()
{
    // Start.
    print(QString());
    host_.versionLog();
    // The run would go on with settings the file does not hold, and the next run would
    // read them stale: nothing starts.
    const QString startup = host_.startupProblem();
    if (!startup.isEmpty()) {
        print(QStringLiteral("Error: The settings file could not be written (%1), exiting the program")
                  .arg(startup));
        return ConsoleExit::Rejected;
    }

    // Log flag: 1 asks for result lines instead of plain lines for rejected inputs.
    consoleLog = false;
    if (isSet("L")) {
        const uint flag = value("L").toUInt(nullptr, 16);
        if (flag == 1)
            consoleLog = true;
    }

    // Values that would make a device step act on something else than asked are refused
    // before the first step touches a file or the chip.
    if (!checkValues())
        return ConsoleExit::Rejected;
    // Result lines of the file checks ahead of the connection name the port as well.
    if (isSet("P"))
        consolePort = value("P");

    // Every input file, and what the builds would write, before the port opens or
    // anything is built: a refused one leaves the chip and every file as they were.
    int rc = kContinue;
    for (auto step : {&ConsoleRun::checkGenerate, &ConsoleRun::checkMerge, &ConsoleRun::checkCsv,
                      &ConsoleRun::stepWriteTarget, &ConsoleRun::checkMac, &ConsoleRun::checkCommand,
                      &ConsoleRun::checkBuildOutputs}) {
        rc = (this->*step)();
        if (rc != kContinue)
            return rc;
    }
    // What the builds write takes its names only once the run's last judgement held.
    host_.holdBuildOutputs();

    // Switches.
    if (isSet("U"))
        host_.forceUnlock();
    if (isSet("dwcprint"))
        dwcPrint = true;
    if (isSet("to"))
        replyTimeout = timeoutRounds(value("to"));

    // The chip is asked what it is before anything is built for it: the builds, their
    // names and the write's image follow the model it reports, never the -v digits or a
    // model not asked yet. Every build and judgement then comes before the first step
    // that changes the chip, so a refusal leaves it as it was; the map of everything the
    // run writes is the last judgement, and only after it do the builds' files take
    // their names.
    for (auto step : {&ConsoleRun::stepConnect, &ConsoleRun::stepIdentify, &ConsoleRun::checkChipBuildOutputs,
                      &ConsoleRun::stepGenerate, &ConsoleRun::stepMerge, &ConsoleRun::reloadCsv,
                      &ConsoleRun::stepBuildWriteImage, &ConsoleRun::stepWriteKeys, &ConsoleRun::stepJudgeMap,
                      &ConsoleRun::stepCommitOutputs}) {
        rc = (this->*step)();
        if (rc != kContinue)
            return namingLoss(rc);
    }

    // Steps without a result line of their own still count for the exit code.
    bool laterFailure = false;
    if (isSet("efusecheck"))
        laterFailure |= host_.efuseCheck() != 0;
    if (isSet("dwcF"))
        echoStripAlways = true;

    for (auto step : {&ConsoleRun::stepCmdMode, &ConsoleRun::stepErase, &ConsoleRun::stepBaud,
                      &ConsoleRun::stepWrite}) {
        rc = (this->*step)();
        if (rc != kContinue)
            return namingLoss(rc);
    }

    // Command line, flash read, key files, version.
    if (isSet("cmd"))
        laterFailure |= host_.writeCmd(value("cmd")) != 0;
    if (isSet("readFlash"))
        laterFailure |= host_.readFlash(value("readFlash")) != 0;
    if (isSet("C")) {
        // Without a connected chip the model comes from -v.
        if (isSet("v"))
            host_.setChipVersion(value("v"));
        if (host_.generateCsv(value("l"), value("f"), static_cast<int>(value("C").toUInt(nullptr, 16))) != 0) {
            printResult(false, ConsoleResult::KeyFilesFailed, QStringLiteral("Generate key files failed"));
            laterFailure = true;
        }
    }
    if (isSet("versionT")) {
        print(QStringLiteral("version"));
        print(kToolVersion);
    }
    return namingLoss(laterFailure ? ConsoleExit::Failed : ConsoleExit::Ok);
}

int ConsoleRun::namingLoss(int exitCode)
{
    // A step that failed because the device went away ends on that cause, not on the
    // step's own verdict alone.
    if (exitCode == ConsoleExit::Failed && host_.portLost())
        print(QStringLiteral(" Error: Serial port lost"));
    return exitCode;
}

bool ConsoleRun::checkValues()
{
    using ConsoleValues::optionText;
    auto refuse = [this](const QString &line) {
        print(line);
        return false;
    };
    // Every value may be echoed into a line of standard output: one with a line break
    // or another control character could print a line that is not the tool's.
    for (const QString &name : parser_.optionNames()) {
        for (const QString &v : parser_.values(name)) {
            if (ConsoleValues::hasControlChar(v))
                return refuse(QStringLiteral("Error: The value of %1 holds a control character, exiting the program")
                                  .arg(optionText(name)));
        }
    }
    for (const QString &word : parser_.positionalArguments()) {
        if (ConsoleValues::hasControlChar(word))
            return refuse(QStringLiteral("Error: An argument holds a control character, exiting the program"));
    }
    // An option typed without its value takes the next word as its value, the option
    // after it included, whose own value then stands alone: the slip is the first one's.
    for (const QString &name : parser_.optionNames()) {
        for (const QString &v : parser_.values(name)) {
            if (ConsoleValues::isOptionWord(v))
                return refuse(QStringLiteral("Error: %1 has no value: it took the option %2 as its value, exiting the "
                                             "program")
                                  .arg(optionText(name), v));
        }
    }
    // The run reads one value of these: a second one would silently win over the first.
    for (const QString &name : parser_.optionNames()) {
        const QStringList given = parser_.values(name);
        if (given.size() > 1 && !ConsoleValues::takesSeveralValues(name))
            return refuse(QStringLiteral("Error: %1 is given %2 times (%3), and it takes one value, exiting the program")
                              .arg(optionText(name), QString::number(given.size()), given.join(QLatin1String(", "))));
    }
    for (const QString &word : parser_.positionalArguments())
        return refuse(QStringLiteral("Error: Unknown argument \"%1\" (no option takes it: each value is one word right "
                                     "after its option), exiting the program")
                          .arg(ConsoleResult::jsonEscape(word)));
    // Addresses: a text that is no 32-bit hex number would be read as 0 and put the
    // image or the run somewhere nobody asked for. APP_ADDR takes "NULL" (none) as well.
    if (isSet("R") && !isHex32(value("R")))
        return refuse(
            refusal(QStringLiteral("Invalid run address ") + value("R"), QStringLiteral("-R: a 32-bit hex address")));
    if (isSet("appAddr") && value("appAddr") != QLatin1String("NULL") && !isHex32(value("appAddr")))
        return refuse(refusal(QStringLiteral("Invalid app address ") + value("appAddr"),
                              QStringLiteral("--appAddr: a 32-bit hex address or NULL")));
    // Flags read as hex numbers: a word would be read as 0 (-F 0 marks the partitions).
    for (const char *flag : {"L", "F"}) {
        if (isSet(flag) && !isHex(value(flag)))
            return refuse(QStringLiteral("Error: Invalid value %1 of -%2 (a hex number), exiting the program")
                              .arg(value(flag), QLatin1String(flag)));
    }
    const int resources = parser_.values(QStringLiteral("B")).size();
    if (resources > kMergeResourceRows)
        return refuse(QStringLiteral("Error: %1 resource files given (-B), a merge takes at most %2, exiting the program")
                          .arg(resources).arg(kMergeResourceRows));
    if (isSet("u") && !host_.knownBaudRates().contains(value("u")))
        return refuse(refusal(QStringLiteral("Invalid baud rate ") + value("u"),
                              QStringLiteral("-u: one of ") + host_.knownBaudRates().join(QLatin1String(", "))));
    if (isSet("e") && !isEraseMode(value("e")))
        return refuse(refusal(QStringLiteral("Invalid erase mode ") + value("e"),
                              QStringLiteral("-e 0: the set erase type, 1: the image's sectors, 2: all but the -A "
                                             "intervals")));
    if (isSet("e") && value("e").toULongLong(nullptr, 16) == 2) {
        // The intervals kept are known before the port opens: a wrong one is a value
        // refused like the others, not an erase that fails on the chip.
        const QString intervals = parser_.values(QStringLiteral("A")).join(QLatin1Char('+'));
        const QString problem = host_.eraseIntervalsProblem(intervals);
        if (!problem.isEmpty())
            return refuse(QStringLiteral("Error: Invalid erase intervals \"%1\" (-A start-end in hex, for -e 2): %2"
                                         ", exiting the program")
                              .arg(intervals, problem.trimmed()));
    }
    if (isSet("mac")) {
        const QStringList parts = value("mac").split(QLatin1Char('+'));
        if (parts.size() != 2 || !isHex(parts[0]) || parts[0].toULongLong(nullptr, 16) > 0xFFFFFFFBull
            || parts[0].toULongLong(nullptr, 16) % 4 != 0 || !isMacValue(parts[1]))
            return refuse(QStringLiteral("Error: Invalid mac value ") + value("mac")
                          + QStringLiteral(", expected --mac <register address>+<12 hex digits>, exiting the program"));
    }
    if (isSet("C") && !isOtaMode(value("C")))
        return refuse(refusal(QStringLiteral("Invalid OTA mode ") + value("C"),
                              QStringLiteral("-C 0 to 6, the index in the OTA mode list")));
    if (isSet("s") && !isHex32(value("s")))
        return refuse(refusal(QStringLiteral("Invalid register address ") + value("s"),
                              QStringLiteral("-s: a 32-bit hex address")));
    if (isSet("readFlash") && !isHex32(value("readFlash")))
        return refuse(refusal(QStringLiteral("Invalid flash address ") + value("readFlash"),
                              QStringLiteral("--readFlash: a 32-bit hex address")));
    if (isSet("to")) {
        bool ok = false;
        value("to").toULongLong(&ok, 10);
        if (!ok)
            return refuse(refusal(QStringLiteral("Invalid timeout ") + value("to"),
                                  QStringLiteral("--to: wait rounds of 1 ms")));
    }
    if (isSet("v") && ConsoleValues::chipModelForDigits(value("v")) < 0)
        return refuse(refusal(QStringLiteral("Invalid chip version ") + value("v"),
                              QStringLiteral("-v: one of ") + ConsoleValues::chipDigitsList()));
    if (isSet("dwc") && !ConsoleValues::clockWords().contains(value("dwc")))
        return refuse(refusal(QStringLiteral("Invalid clock word ") + value("dwc"),
                              QStringLiteral("--dwc: one of ") + ConsoleValues::clockWords().join(QLatin1String(", "))));
    if (isSet("dwctimeout")) {
        // The handshake repeats until the chip answers: in console mode it must end.
        bool ok = false;
        const int ms = value("dwctimeout").toInt(&ok, 10);
        if (!ok || ms <= 0)
            return refuse(refusal(QStringLiteral("Invalid dwc timeout ") + value("dwctimeout"),
                                  QStringLiteral("--dwctimeout: milliseconds, above 0")));
    }
    return checkPartners();
}

// Options that act only together with another one: without it the run would change
// nothing they ask for and still end as done, or fail only after other steps ran.
bool ConsoleRun::checkPartners()
{
    auto refuse = [this](const QString &line) {
        print(line);
        return false;
    };
    if (isSet("e") && value("e").toULongLong(nullptr, 16) == 1 && !isSet("w"))
        return refuse(QStringLiteral("Error: -e 1 erases the sectors the image of -w covers, and no -w is given: "
                                     "nothing would be erased, exiting the program"));
    if (isSet("mac") && !isSet("w"))
        return refuse(QStringLiteral("Error: --mac is written with the image of -w, and no -w is given, exiting the "
                                     "program"));
    if (isSet("C") && !isSet("f"))
        return refuse(QStringLiteral("Error: -C makes the key files from a line of a pack, and no pack is given: "
                                     "name it with -f, exiting the program"));
    if (isSet("P"))
        return true;
    for (const char *step : {"w", "e", "s", "u", "cmd", "readFlash", "efusecheck", "dwc"}) {
        if (!isSet(step))
            continue;
        // -p is the merge's application: typed for -P it names no port at all.
        const QString hint = isSet("p") && !isSet("c") ? QStringLiteral(" (-p names the merge's application file)")
                                                       : QString();
        return refuse(QStringLiteral("Error: %1 works on the chip, and no port is given: name the chip's serial port "
                                     "with -P%2, exiting the program")
                          .arg(ConsoleValues::optionText(QLatin1String(step)), hint));
    }
    return true;
}

// The application of --generateHexf.
int ConsoleRun::checkGenerate()
{
    if (!isSet("generateHexf"))
        return kContinue;
    if (host_.checkImageFile(value("generateHexf")) != 0) {
        print(refusal(QStringLiteral("Invalid APP file"), QStringLiteral("--generateHexf ") + value("generateHexf")));
        return ConsoleExit::Rejected;
    }
    return kContinue;
}

// No build of the run may replace the file -w writes afterwards: the earlier image would
// be gone, and the run would write another one than the user named, or none. Nor can -w
// name the image a build writes: its name holds its CRC, known once built. A build's
// image name without the CRC, for any model, is an earlier image at best, refused before
// the port opens; the files a build replaces are judged for the model the chip reports,
// once it has answered (-w needs a port, so every run that writes has one).
int ConsoleRun::checkBuildOutputs()
{
    return judgeBuildOutputs([this](const QString &app) {
        ConsoleBuildNames names = host_.buildOutputs(app);
        names.replaced.clear();
        return names;
    });
}

int ConsoleRun::checkChipBuildOutputs()
{
    if (!host_.portOpen())
        return kContinue;
    return judgeBuildOutputs([this](const QString &app) { return host_.chipBuildOutputs(app); });
}

int ConsoleRun::judgeBuildOutputs(const std::function<ConsoleBuildNames(const QString &app)> &names)
{
    if (!isSet("w"))
        return kContinue;
    const QString target = value("w");
    QList<QPair<QString, QString>> builds;  // what builds, from which application
    if (isSet("generateHexf"))
        builds.append({QStringLiteral("The image generation"), value("generateHexf")});
    if (isSet("c"))
        builds.append({QStringLiteral("The merge"), merge_.appPath});
    for (const auto &build : builds) {
        const ConsoleBuildNames built = names(build.second);
        if (!FileNames::firstSameFile(target, built.replaced).isEmpty()) {
            print(QStringLiteral("Error: %1 would replace %2, the file -w writes, exiting the program")
                      .arg(build.first, target));
            return refuseWriteTarget(ConsoleResult::WriteTargetInvalid);
        }
        if (!FileNames::firstSameFile(target, built.unstamped).isEmpty()) {
            const int dot = target.lastIndexOf(QLatin1Char('.'));
            const QString stamped = target.left(dot) + QStringLiteral("_<CRC-32>") + target.mid(dot);
            print(QStringLiteral("Error: %1 writes its image as %2, never as %3: -w must name an existing image, not the "
                                 "one this run builds, exiting the program")
                      .arg(build.first, stamped, target));
            return refuseWriteTarget(ConsoleResult::WriteTargetInvalid);
        }
    }
    return kContinue;
}

// The model every later step builds and writes for: asked of the chip once the port is
// open, before anything is built, erased or written. Runs that neither build nor write
// leave the question to their own steps.
int ConsoleRun::stepIdentify()
{
    if (!host_.portOpen() || !(isSet("w") || isSet("c") || isSet("generateHexf") || commandWrites_))
        return kContinue;
    if (host_.identify() != 0)
        return failDevice(QStringLiteral(" Error: Chip identification failed"));
    identified_ = true;
    return kContinue;
}

// --mac goes only with the write that carries it (a packed image written alone); with any
// other the MAC would be dropped while the run reports the write done. Without any write
// it is a slip of the command line, named with the other partners (checkPartners).
int ConsoleRun::checkMac()
{
    if (!isSet("mac") || !isSet("w"))
        return kContinue;
    QString why;
    if (FileNames::hasSuffix(value("w"), QStringLiteral("hex")))
        why = QStringLiteral("the write of a plain Intel-HEX image (-w .hex) writes no MAC");
    else if (isSet("c"))
        why = QStringLiteral("the write after a merge (-c) writes no MAC");
    if (why.isEmpty())
        return kContinue;
    print(QStringLiteral("Error: --mac would not be written: %1, exiting the program").arg(why));
    return ConsoleExit::Rejected;
}

// The inputs of the command line --cmd runs after the write (a dump log a copy writes
// back, the range of a dump): judged now, not after the erase and the image.
int ConsoleRun::checkCommand()
{
    if (!isSet("cmd"))
        return kContinue;
    if (host_.checkCommand(value("cmd"), &commandWrites_) == 0)
        return kContinue;
    print(refusal(QStringLiteral("The command \"%1\" cannot run").arg(ConsoleResult::jsonEscape(value("cmd"))),
                  QStringLiteral("--cmd")));
    return ConsoleExit::Rejected;
}

// Everything the run writes into the chip, placed on the chip it identified and judged
// whole before the first erase, rate change, unlock or write.
int ConsoleRun::stepJudgeMap()
{
    if (!identified_ || !host_.portOpen())
        return kContinue;
    ConsoleRunMap run;
    if (isSet("w")) {
        run.writePath = value("w");
        if (isSet("mac")) {  // checkMac let it through: the write carries it
            const QStringList parts = value("mac").split(QLatin1Char('+'));
            run.macAddress = parts.value(0);
            run.mac = parts.value(1);
        }
    }
    if (isSet("e")) {
        run.eraseMode = int(value("e").toUInt(nullptr, 16));
        run.keptIntervals = parser_.values(QStringLiteral("A")).join(QLatin1Char('+'));
    }
    run.commandWrites = commandWrites_;
    if (host_.judgeRunMap(run) == 0)
        return kContinue;
    print(QStringLiteral("Error: The run's writes do not fit the chip, exiting the program"));
    host_.saveLog();
    return host_.portLost() ? int(ConsoleExit::Failed) : int(ConsoleExit::Rejected);
}

// The builds' files take their names: nothing refuses the run after this.
int ConsoleRun::stepCommitOutputs()
{
    if (host_.commitBuildOutputs() == 0)
        return kContinue;
    print(QStringLiteral("Error: The files the run built could not take their names, exiting the program"));
    host_.saveLog();
    return ConsoleExit::Rejected;
}

// A build that fails comes before anything that changes the chip: its inputs were
// refused (exit 1), unless the chip went away while the build asked it something.
int ConsoleRun::buildFailed(int code, const QString &message)
{
    printResult(false, code, message);
    host_.saveLog();
    return host_.portLost() ? int(ConsoleExit::Failed) : int(ConsoleExit::Rejected);
}

// Packed image from an application file (checked by checkGenerate), for the model the
// chip reported, or -v's without a chip.
int ConsoleRun::stepGenerate()
{
    if (!isSet("generateHexf"))
        return kContinue;
    if (isSet("v") && !host_.portOpen())
        host_.setChipVersion(value("v"));
    if (host_.generateHexf(value("R"), value("generateHexf")) != 0)
        return buildFailed(ConsoleResult::GenerateFailed, QStringLiteral("Generate hexf file failed"));
    return kContinue;
}

// The merge's inputs, collected for stepMerge: every one is checked before anything is
// written.
int ConsoleRun::checkMerge()
{
    if (!isSet("c"))
        return kContinue;
    auto reject = [this](const QString &line) {
        print(line);
        return int(ConsoleExit::Rejected);
    };
    print(QStringLiteral("Merge option is set, ready to merge hex files"));
    print(QStringLiteral("Checking the merge mode"));

    ConsoleMergeInputs in;
    // Device mode.
    const QString modes = ConsoleValues::mergeModes().join(QLatin1String(", "));
    if (!isSet("M"))
        return reject(refusal(QStringLiteral("Merge mode is not set"), QStringLiteral("-c needs -M: one of ") + modes));
    in.deviceMode = ConsoleValues::mergeModes().indexOf(value("M"));
    if (in.deviceMode < 0)
        return reject(refusal(QStringLiteral("Input merge mode is invalid"),
                              QStringLiteral("-M %1: one of %2, in capitals").arg(value("M"), modes)));

    // Boot image.
    if (in.deviceMode != 4) {
        print(QStringLiteral("Checking OTA Boot file"));
        if (!isSet("b"))
            return reject(refusal(QStringLiteral("No input BOOT OTA file detected"),
                                  QStringLiteral("-M %1 merges a boot loader: name it with -b").arg(value("M"))));
        const QFileInfo boot(value("b"));
        if (!boot.exists())
            return reject(refusal(QStringLiteral("The BOOT OTA file is not exist"), QStringLiteral("-b ") + value("b")));
        const QString suffix = FileNames::suffixOf(value("b"));
        if ((suffix != QLatin1String("hex") && suffix != QLatin1String("ihex")) || host_.checkImageFile(value("b")) != 0)
            return reject(refusal(QStringLiteral("Invalid BOOT OTA file"),
                                  QStringLiteral("-b %1: a .hex or .ihex boot loader").arg(value("b"))));
        in.bootPath = value("b");
    } else {
        print(QStringLiteral("No OTA mode is set, skipping the check of OTA Boot file"));
    }

    // Application image. Plain and encrypted application images are what the merge can load.
    print(QStringLiteral("Checking APP file"));
    if (!isSet("p"))
        return reject(refusal(QStringLiteral("No input APP file detected"),
                              QStringLiteral("-c merges an application: name it with -p")));
    const QFileInfo app(value("p"));
    if (!app.exists())
        return reject(refusal(QStringLiteral("The APP file is not exist"), QStringLiteral("-p ") + value("p")));
    static const QStringList appSuffixes = {"hex", "ihex", "hex16", "ihex16", "hexe", "hexe16"};
    if (!appSuffixes.contains(FileNames::suffixOf(value("p"))) || host_.checkImageFile(value("p")) != 0)
        return reject(refusal(QStringLiteral("Invalid APP file"),
                              QStringLiteral("-p %1: a .hex, .ihex, .hex16, .ihex16, .hexe or .hexe16 application")
                                  .arg(value("p"))));
    in.appPath = value("p");
    if (!in.bootPath.isEmpty() && FileNames::sameFile(in.bootPath, in.appPath))
        return reject(QStringLiteral("Error: The BOOT OTA file %1 (-b) and the APP file %2 (-p) are one file, exiting "
                                     "the program")
                          .arg(in.bootPath, in.appPath));

    // Resources and their addresses.
    if (isSet("B")) {
        print(QStringLiteral("Checking the binary resource files and addresses"));
        const QStringList files = parser_.values(QStringLiteral("B"));
        const QStringList addrs = parser_.values(QStringLiteral("A"));
        int used = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QFileInfo res(files[i]);
            if (!res.exists())
                return reject(refusal(QStringLiteral("The resource file %1 is not exist").arg(i + 1),
                                      QStringLiteral("-B ") + files[i]));
            if (FileNames::hasSuffix(files[i], QStringLiteral("bin"))) {
                if (used >= addrs.size())
                    return reject(refusal(QStringLiteral("Not enough input addresses"),
                                          QStringLiteral("-B %1 is a .bin file: give its address with -A").arg(files[i])));
                if (!isHex(addrs[used]))
                    return reject(refusal(QStringLiteral("The input address is not a legal hexidecimal number"),
                                          QStringLiteral("-A ") + addrs[used]));
                if (!isHex32(addrs[used]))
                    return reject(QStringLiteral("Error: The input address %1 of -A is beyond 32 bits, exiting the program")
                                      .arg(addrs[used]));
                in.resourceAddrs.append(addrs[used++]);
            } else if (FileNames::hasSuffix(files[i], QStringLiteral("hex"))) {
                in.resourceAddrs.append(QString());
            } else {
                return reject(refusal(QStringLiteral("Invalid binary resource input file"),
                                      QStringLiteral("-B %1: a .bin or .hex file").arg(files[i])));
            }
            const int rc = checkResource(i, files[i]);
            if (rc != kContinue)
                return rc;
            in.resourceFiles.append(files[i]);
        }
        if (used != addrs.size())
            return reject(refusal(QStringLiteral("Unknown input address detected"),
                                  QStringLiteral("-A %1: more -A addresses than .bin files of -B").arg(addrs[used])));
    } else {
        print(QStringLiteral("No binary resource is set, skipping the check of binary resource file"));
    }

    // Encryption.
    if (isSet("E")) {
        print(QStringLiteral("Checking the encryption mode"));
        const QString enc = value("E");
        if (enc.toLower() == QLatin1String("chip")) {
            in.encryptMode = 1;
        } else if (enc.startsWith(QLatin1String("iv_"), Qt::CaseInsensitive)) {
            in.encryptMode = 2;
            in.ivText = enc.mid(3).left(13).leftJustified(13, QLatin1Char('0'));
        } else if (enc.toLower() == QLatin1String("mic")) {
            in.encryptMode = 3;
            partFlagGiven = isSet("F");
            if (partFlagGiven) {
                const uint flag = value("F").toUInt(nullptr, 16);
                if (flag == 0)
                    partFlag0 = true;
                else if (flag == 1)
                    partFlag1 = true;
            }
        } else {
            return reject(refusal(QStringLiteral("Invalid encryption mode"),
                                  QStringLiteral("-E %1: chip, mic or iv_ and the IV").arg(enc)));
        }
    } else {
        print(QStringLiteral("No encryption mode is set, set the encryption mode to no encrypt"));
    }

    // CSV pack.
    if (isSet("f")) {
        const QFileInfo csv(value("f"));
        if (!csv.exists())
            return reject(configMissingLine());
        // A pack that cannot be read is an input refused like one of the wrong kind.
        if (!FileNames::hasSuffix(value("f"), QStringLiteral("csv")) || host_.loadCfgLine(value("l"), value("f")) != 0)
            return reject(configInvalidLine());
    }

    merge_ = in;
    return kContinue;
}

// A resource read as the build reads it: one the build would refuse after the port
// opened, or drop without a word (an empty file, a HEX file of no data), is refused
// before anything else happens.
int ConsoleRun::checkResource(int row, const QString &path)
{
    if (host_.checkResourceFile(path) == 0)
        return kContinue;
    print(refusal(QStringLiteral("Invalid binary resource file %1").arg(row + 1), QStringLiteral("-B ") + path));
    return ConsoleExit::Rejected;
}

// Merge, with the inputs checkMerge judged, for the model the chip reported (the port
// is open by now when one was named), or -v's without a chip.
int ConsoleRun::stepMerge()
{
    if (!isSet("c"))
        return kContinue;
    print(QStringLiteral("Check complete, now start merging the input files"));
    print(QString(31, QLatin1Char('*')));
    if (isSet("v") && !host_.portOpen())
        host_.setChipVersion(value("v"));
    if (isSet("appAddr"))
        host_.setAppAddr(value("appAddr"));
    if (host_.merge(merge_) != 0)
        return buildFailed(ConsoleResult::MergeFailed, QStringLiteral("Merge hex files failed"));
    return kContinue;
}

// Device connection.
int ConsoleRun::stepConnect()
{
    if (host_.portOpen() || !isSet("P"))
        return kContinue;
    consolePort = value("P");
    if (isSet("dwc")) {
        if (isSet("dwctimeout"))
            dwcTimeout = value("dwctimeout").toInt(nullptr, 10);
        print(QString());
        host_.dwcConnect(consolePort, value("dwc"));
    } else {
        host_.openPort(consolePort);
    }
    if (!host_.portOpen() || !host_.portOpenAs(consolePort))
        return failDevice(QStringLiteral(" Error: Open serial port failed"));
    printResult(true, ConsoleResult::PortOpened, QStringLiteral("Open serial port success"));
    return kContinue;
}

// Command mode: the chip must answer a register read with "#OK>>:".
int ConsoleRun::stepCmdMode()
{
    if (!isSet("s"))
        return kContinue;
    host_.sendReadReg(value("s"));
    print(QString());
    if (host_.checkReply() != 0)
        return failDevice(QStringLiteral(" Error: Cmd mode failed"));
    printResult(true, ConsoleResult::CmdMode, QStringLiteral("Cmd mode success"));
    return kContinue;
}

// Erase. Judged by the erase operation's own status: what an earlier command left in
// the reply buffer says nothing about it.
int ConsoleRun::stepErase()
{
    if (!isSet("e"))
        return kContinue;
    flashUnlocked = false;
    print(QString());
    const uint mode = value("e").toUInt(nullptr, 16);
    if (mode == 1) {
        host_.selectEraseType1();
        return kContinue;
    }
    const int status = mode == 2 ? host_.eraseAt(parser_.values(QStringLiteral("A")).join(QLatin1Char('+')))
                                 : host_.erase();
    if (status != 0)
        return failDevice(QStringLiteral(" Error: Erase failed"));
    printResult(true, ConsoleResult::Erase, QStringLiteral("Erase success"));
    return kContinue;
}

// Baud rate.
int ConsoleRun::stepBaud()
{
    if (!isSet("u"))
        return kContinue;
    if (host_.changeBaud(value("u")) != 0)
        return failDevice(QStringLiteral(" Error: Update baud rate failed"));
    return kContinue;
}

// The CSV pack among the inputs; the merge's checks load it themselves.
int ConsoleRun::checkCsv()
{
    return isSet("c") ? int(kContinue) : stepCsv();
}

// After a merge the pack is loaded again: the merge used up the line it built for, and
// the write that follows is for the same device.
int ConsoleRun::reloadCsv()
{
    return isSet("c") ? stepCsv() : int(kContinue);
}

// CSV pack: a file step, before the chip is touched.
int ConsoleRun::stepCsv()
{
    if (!isSet("f"))
        return kContinue;
    const QFileInfo csv(value("f"));
    if (!csv.exists()) {
        if (consoleLog)
            printResult(false, ConsoleResult::CsvMissing, QStringLiteral("Csv file is not exist"));
        else
            print(configMissingLine());
        return ConsoleExit::Rejected;
    }
    if (!FileNames::hasSuffix(value("f"), QStringLiteral("csv")) || host_.loadCfgLine(value("l"), value("f")) != 0) {
        if (consoleLog)
            printResult(false, ConsoleResult::CsvInvalid, QStringLiteral("Csv file is invalid"));
        else
            print(configInvalidLine());
        return ConsoleExit::Rejected;
    }
    return kContinue;
}

QString ConsoleRun::configMissingLine() const
{
    return refusal(QStringLiteral("The Config file is not exist"), QStringLiteral("-f ") + value("f"));
}

QString ConsoleRun::configInvalidLine() const
{
    return refusal(QStringLiteral("Invalid Config file"), QStringLiteral("-f ") + value("f"));
}

int ConsoleRun::refuseWriteTarget(int code, const QString &why)
{
    const bool missing = code == ConsoleResult::WriteTargetMissing;
    if (consoleLog)
        printResult(false, code, missing ? QStringLiteral("Application file is not exist")
                                         : QStringLiteral("Application file is invalid"));
    else
        print(QLatin1Char(' ')
              + refusal(missing ? QStringLiteral("Write target file does not exist")
                                : QStringLiteral("Invalid write target file"),
                        QStringLiteral("-w ") + value("w") + why));
    host_.saveLog();
    return ConsoleExit::Rejected;
}

// The write target: it must exist, have a suffix the write takes (in any letter case)
// and read whole as an image that holds data.
int ConsoleRun::stepWriteTarget()
{
    if (!isSet("w"))
        return kContinue;
    const QFileInfo target(value("w"));
    if (!target.exists())
        return refuseWriteTarget(ConsoleResult::WriteTargetMissing);
    const QString suffix = FileNames::suffixOf(value("w"));
    if (suffix != QLatin1String("hex") && suffix != QLatin1String("hexf") && suffix != QLatin1String("hexo"))
        return refuseWriteTarget(ConsoleResult::WriteTargetInvalid, QStringLiteral(": a .hex, .hexf or .hexo image"));
    if (host_.checkImageFile(value("w")) != 0)
        return refuseWriteTarget(ConsoleResult::WriteTargetInvalid);
    // The write writes the pack's line after the image: a line it would refuse halfway
    // (an efuse burned, the image written) is refused before the port opens.
    if (isSet("f") && host_.checkPackLine() != 0)
        return refusePackLine();
    return kContinue;
}

int ConsoleRun::refusePackLine()
{
    if (consoleLog)
        printResult(false, ConsoleResult::CsvInvalid, QStringLiteral("Csv file is invalid"));
    else
        print(configInvalidLine());
    host_.saveLog();
    return ConsoleExit::Rejected;
}

// The write's image against the efuse key of the CSV pack line, where the chip checks
// one: among the judgements, so a refused pair leaves the chip and the builds' files as
// they were.
int ConsoleRun::stepWriteKeys()
{
    if (!isSet("w") || !isSet("f"))
        return kContinue;  // no pack, no key row: nothing to compare
    if (host_.checkWriteKeys(value("w")) != 0)
        return refuseWriteTarget(ConsoleResult::WriteTargetInvalid);
    return kContinue;
}

// The image a plain Intel-HEX -w becomes, built for the chip now: a part it cannot place,
// a name it may not write or a full disk refuse the write before anything is erased,
// switched or burned. The write then sends this image as built.
int ConsoleRun::stepBuildWriteImage()
{
    if (!isSet("w") || !host_.portOpen() || !FileNames::hasSuffix(value("w"), QStringLiteral("hex")))
        return kContinue;
    if (isSet("LW"))
        host_.setLowWrite();
    // Where its parts land beside the pack's columns is judged in the run's map.
    if (host_.buildWriteImage(value("R"), value("w")) == 0)
        return kContinue;
    if (host_.portLost())
        return failDevice(QStringLiteral(" Error: Build of the write image failed"));
    return refuseWriteTarget(ConsoleResult::WriteTargetInvalid);
}

// Write.
int ConsoleRun::stepWrite()
{
    if (!isSet("w"))
        return kContinue;
    const QString path = value("w");
    if (isSet("LW"))
        host_.setLowWrite();
    QString mac;
    if (isSet("mac")) {
        const QStringList parts = value("mac").split(QLatin1Char('+'));
        macRegAddr = parts.value(0);
        macRegAddrHigh = QString::number(parts.value(0).toULongLong(nullptr, 16) + 4, 16);
        mac = parts.value(1);
    }

    const QString runAddr = value("R");
    int status;
    if (FileNames::hasSuffix(path, QStringLiteral("hex")))
        status = host_.writeHex(runAddr, path);
    else if (isSet("c"))
        status = host_.writeHexf(runAddr, path);
    else if (isSet("mac"))
        status = host_.writeWithMac(runAddr, path, mac);
    else
        status = host_.writeHexf(runAddr, path);
    host_.saveLog();
    return status == 0 ? kContinue : int(ConsoleExit::Failed);
}
