/*
 * Builds the command line parser from one table of option rows and supplies the word lists and
 * text checks with which ConsoleRun refuses bad values. The constructor turns each row into a
 * QCommandLineOption, keeps it in options_ and registers it, so parse() works as soon as the
 * object exists. isOptionWord() reads the same rows, which keeps it in step with the parser. The
 * option table is filled during static initialization, so no other file's static initializer may
 * build a ConsoleOptions.
 */
#include "app/console_options.h"

#include "app/chiptable.h"

namespace {

// One option with its spellings, written without dashes. The spellings share one value: after
// --write a.hex the parser answers for "w" as well, so ConsoleRun can ask by a single name.
struct OptionRow {
    QStringList names;
    const char *valueName;  // nullptr: a flag
    const char *description;
};

// Order matters: it is the order of the help text users and scripts know.
const OptionRow kOptionRows[] = {
    {{"R", "Run"}, "BaseRunAddress", "The Setting of base run address\n"},
    {{"u", "uarts"}, "UpdateBaudRate", "Update the baud rate\n"},
    {{"P", "Port"}, "COMID",
     "The serial port of the chip: COM3, /dev/ttyUSB0, or the name the log shows as Current port\n"},
    {{"c", "combine"}, nullptr,
     "Indicate the program to start the HEXF merge process (This option does not need a value)\n"
     "The name of output *.hexf file is related to the APP file\n"
     "For example: If the APP file is app.hex, the output file is app_<model>_<CRC>.hexf\n"
     "(<model>: the chip's model name, <CRC>: the image's CRC-32 in 8 hex digits)\n"},
    {{"b", "boot"}, "bootDirectory",
     "The path of the (*.hex) OTA bootloader to merge\n"
     "If the device mode is No OTA (-M NO), this option is not required\n"},
    {{"p", "app"}, "appDirectory", "The path of the (*.hex or *.hexe) APP file to merge\n"},
    {{"B", "Bin"}, "resDirectory",
     "The path of the (*.hex or *.bin) binary resource file to merge\n"
     "You can use -B file1 -A addr1 -B file2 -A addr2... to add more than one resource files\n"
     "For *.hex file, the address does not need to be set\n"},
    {{"A", "Addr"}, "binaryStartAddr",
     "The start address of the binary resource (*.bin) to merge\n"
     "Once -B appears and its value is a *.bin file path, -A should appear directly behind -B\n"
     "For example: tebrix ...... -B res.bin -A 70000\n"
     "Note that the value (address) is hexidecimal\n"
     "With -e 2: an interval of flash offsets to keep, start-end in hex (-A 0-1000)\n"},
    {{"L", "Log"}, "getLogFlag", "Getting the log flag \n"},
    {{"M", "Mode"}, "deviceMode",
     "Set the device mode:\nSH : Single Has FCT\nSN : Single No FCT\nDH : Dual Has FCT\n"
     "DN : Dual No FCT\nNO : No OTA\n SLB : SLB OTA\n"},
    {{"s", "send"}, "sendWriteRegister",
     "Check the chip's command mode: read the register at this hex address\n"},
    {{"E", "Enc"}, "encryptMode",
     "Set the encrypt mode:\nchip : chip-id encryption\n"
     "iv_xxxx : encrypt with given iv (xxxx is the iv, and its length is 13)\n"
     "mic : sec-mic encryption\n"},
    {{"w", "write"}, "writeDirectory",
     "The location of target file to be written into the chip (*.hex, *.hexf or *.hexo)\n"},
    {{"f", "config"}, "configurationDirectory", "The path of the (*.csv) configuration file\n"},
    {{"l", "line"}, "configurationLine",
     "The line number of the configuration file\n -l should appear directly behind -f\n"
     "For example: tebrix ...... -f 1.csv -l 2\n"},
    {{"F", "Flag"}, "SetFlag", "Set flag to do partition enc/dec\n"},
    {{"v", "version"}, "SetChipVersion", "Set chip version\n"},
    {{"versionT"}, nullptr, "print out the version of Tebrix\n"},
    {{"e", "erase"}, "getEraseMode",
     "The mode of erase:\n0 : the set erase type\n1 : the sectors the image of -w covers\n"
     "2 : all but the -A intervals\n"},
    {{"n", "new"}, "upgradeAPP", "Accepted for older scripts; changes nothing\n"},
    {{"C", "Csv"}, "getNewCsvFile",
     "Generate the key files from the line of the -f pack; the value is the OTA mode, 0 to 6\n"},
    {{"dwc"}, "DWCConn", "dwc connect\n"},
    {{"dwcF"}, nullptr, "dwc single line flag\n"},
    {{"dwctimeout"}, "SetDwcTimeout", "Set dwc timeout\n"},
    {{"mac"}, "SetMacValue", "Setting the value of mac\n"},
    {{"appAddr"}, "SetAPPAddrValue", "Setting the app address\n"},
    {{"generateHexf"}, "generateHexfFile", "generating hexf file\n"},
    {{"readFlash"}, "readFlash", "read flash value\n"},
    {{"LW"}, "binsplit", "bin split\n"},
    {{"U", "unlock"}, nullptr, "send flash unlock before write\n"},
    {{"dwcprint"}, nullptr, "print out dwc connect cmd"},
    {{"efusecheck"}, nullptr, "check efuse state"},
    {{"cmd"}, "cmdValue", "Write cmd action\n"},
    {{"to"}, "setTimeout", "Setting the timeout \n"},
};

}  // namespace

const QString &ConsoleOptions::description()
{
    static const QString text = QStringLiteral(
        "\nThis console application can be used to combine .hex files to one .hexf file\n"
        "Or write target hex(hexf) files\n"
        "If both -w (write) and -c (combine) are set, the combine process will start first, "
        "then is the write process");
    return text;
}

ConsoleOptions::ConsoleOptions()
{
    for (const OptionRow &row : kOptionRows) {
        // valueName decides whether the option consumes a word: with one, -c would swallow the
        // argument after it; without one, the path behind -w would be left over as a positional
        // argument, which checkValues() refuses.
        if (row.valueName)
            options_.append(QCommandLineOption(row.names, QString::fromLatin1(row.description),
                                               QString::fromLatin1(row.valueName)));
        else
            options_.append(QCommandLineOption(row.names, QString::fromLatin1(row.description)));
    }
    // A name may stand in one row only, since addOption() refuses an option whose name is already
    // taken. Letter case counts, so e and E are two options.
    for (const QCommandLineOption &option : options_)
        parser_.addOption(option);
    // Takes the names h and help, so no row may use them. Called after the loop, it puts help
    // behind the tool's own options in the help text.
    parser_.addHelpOption();
    parser_.setApplicationDescription(description());
}

namespace ConsoleValues {

namespace {

// Several texts can lead to one model, so a model cannot be turned back into the digits the user
// typed: 3822, 3852 and 3825 all give Qmx3822.
struct DigitsRow {
    const char *digits;
    Chip::Model model;
};

// Variants of one die share its model.
const DigitsRow kChipDigits[] = {
    {"3802", Chip::Qmx3802}, {"3812", Chip::Qmx3812}, {"3820", Chip::Qmx3820},
    {"3850", Chip::Qmx3820}, {"3822", Chip::Qmx3822}, {"3852", Chip::Qmx3822},
    {"3825", Chip::Qmx3822}, {"3830", Chip::Qmx3830}, {"3833", Chip::Qmx3833},
};

}  // namespace

int chipModelForDigits(const QString &digits)
{
    for (const DigitsRow &row : kChipDigits) {
        if (digits.compare(QLatin1String(row.digits), Qt::CaseInsensitive) == 0)
            return row.model;
    }
    return -1;
}

QString chipDigitsList()
{
    QStringList out;
    for (const DigitsRow &row : kChipDigits)
        out << QLatin1String(row.digits);
    return out.join(QLatin1String(", "));
}

const QStringList &clockWords()
{
    static const QStringList words = {QStringLiteral("UXTDWU"), QStringLiteral("UXTL16"), QStringLiteral("URC32M"),
                                      QStringLiteral("UDLL48")};
    return words;
}

bool hasControlChar(const QString &value)
{
    for (const QChar ch : value) {
        // The category test adds the control characters from 0x80 to 0x9f. The line and paragraph
        // separators, U+2028 and U+2029, belong to other categories and need their own tests. A
        // tab is refused too, a blank passes.
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch.category() == QChar::Other_Control
            || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

QString optionText(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// A value that merely looks like an option counts too: a file called -boot.hex is taken for -b, so
// checkValues() refuses it.
bool isOptionWord(const QString &word)
{
    // The help option's names, which the parser adds itself, count as well.
    static const QStringList names = [] {
        QStringList out{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")};
        for (const OptionRow &row : kOptionRows)
            out << row.names;
        return out;
    }();
    // Two dashes are tested first, since such a word also starts with one. For --write=a.hex,
    // section() cuts write=a.hex at the first = and leaves write. With one dash only the next
    // letter is looked up: -wa.hex gives w and counts, -5 gives 5 and does not.
    if (word.startsWith(QLatin1String("--")))
        return names.contains(word.mid(2).section(QLatin1Char('='), 0, 0));
    // One dash: short options, run together or followed by a value without a blank.
    return word.size() > 1 && word.at(0) == QLatin1Char('-') && names.contains(word.mid(1, 1));
}

bool takesSeveralValues(const QString &name)
{
    // Both spellings are needed, because optionNames() reports the name as the user typed it.
    for (const char *several : {"B", "Bin", "A", "Addr"}) {
        if (name == QLatin1String(several))
            return true;
    }
    return false;
}

// checkMerge() stores the index as deviceMode and skips the boot loader for index 4, NO, so the
// order must not change. A text outside the list, such as no in small letters, gives -1 and is
// refused.
const QStringList &mergeModes()
{
    static const QStringList modes = {QStringLiteral("SH"), QStringLiteral("SN"), QStringLiteral("DH"),
                                      QStringLiteral("DN"), QStringLiteral("NO"), QStringLiteral("SLB")};
    return modes;
}

}  // namespace ConsoleValues
