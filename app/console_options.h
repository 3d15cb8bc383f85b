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

}  // namespace ConsoleValues
