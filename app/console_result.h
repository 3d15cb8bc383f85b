// The one-line JSON reports the console prints per device step, read by production
// scripts: {"Device":"COM3","Status":"Success","Code":1,"Message":"..."}
#pragma once

#include <QString>

namespace ConsoleResult {

// Codes a script can rely on.
enum Code {
    CmdMode = 0,
    PortOpened = 1,
    Erase = 2,
    WriteTargetMissing = 6,
    WriteTargetInvalid = 7,
    CsvMissing = 8,
    CsvInvalid = 9,
    MergeFailed = 10,
    GenerateFailed = 11,
    KeyFilesFailed = 12,
};

// Escapes a text for a JSON string: quotes, backslashes and control characters.
// Plain text comes back unchanged.
QString jsonEscape(const QString &text);

// The whole line without its line end.
QString line(const QString &device, bool success, int code, const QString &message);

}  // namespace ConsoleResult
