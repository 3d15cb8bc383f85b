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
