// The console mode's command-line options: one parser with the tool's 34 options,
// the standard help option and the description shown at the head of the help text.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

class ConsoleOptions {
public:
    ConsoleOptions();

    QCommandLineParser &parser() { return parser_; }
    const QCommandLineParser &parser() const { return parser_; }
    const QList<QCommandLineOption> &options() const { return options_; }

    // Parses without ending the process (tests, callers that report errors themselves).
    bool parse(const QStringList &arguments) { return parser_.parse(arguments); }

    static const QString &description();

private:
    QCommandLineParser parser_;
    QList<QCommandLineOption> options_;
};

// What the console's option values must be, checked before any step runs.
namespace ConsoleValues {

// The chip model a -v value names (the whole text, letter case ignored), or -1 when it
// names none the console can set.
int chipModelForDigits(const QString &digits);
// The digits -v accepts, for the refusal message.
QString chipDigitsList();
// The clock words of --dwc.
const QStringList &clockWords();
// A value that holds a line break or another control character: echoed into a line of
// standard output it could pass for a line of its own.
bool hasControlChar(const QString &value);
// An option as users type it: "-w" for a one-letter name, "--write" for a longer one.
QString optionText(const QString &name);
// Whether a word of the command line is one of the tool's options ("-w", "--write",
// "--write=a.hex", or short options run together, "-wa.hex"). An option given no value
// takes the next word as its value, the option after it included.
bool isOptionWord(const QString &word);
// -B and -A take a value each time they are given; every other option takes one value.
bool takesSeveralValues(const QString &name);
// The device modes -M names, index = the merge's device mode (exact letter case).
const QStringList &mergeModes();

}  // namespace ConsoleValues
