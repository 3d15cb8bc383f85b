// The serial terminal's encodings, text in and bytes out, shared by every command line of
// the window (the RF_CMD line, the flash page's command line, the quick RF tests) and the
// UART debug page's sender. No widgets, no port: the window writes what these return.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Terminal {

// A terminal line names its encoding before its first comma: "UARTH", "UARTA", "UARTB",
// "UARTF" or "CLI", all upper or all lower case.
enum class LineKind { Uarth, Uarta, Uartb, Uartf, Cli, Unknown };
LineKind KindOf(const QString &line);
// The text between the first and the second comma, trimmed (empty without a comma).
QString ArgumentField(const QString &line);

// Bytes to send, or why the line is refused (then nothing is sent).
struct Encoded {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Text as the terminal sends it, in Latin-1; a character Latin-1 has no byte for ("€") is
// named and nothing is sent, never a "?" in its place.
Encoded Latin1(const QString &text);
// The log line of a terminal line that is not sent: " Error:<kind> line not sent: <why>".
QString NotSent(const QString &kind, const QString &why);

// "UARTH": one byte per blank-separated hex number (its low byte: 1234 sends 34).
Encoded Uarth(const QString &field);
// "UARTF": each token an even number of hex digits, its pairs sent last pair first
// (01 030C 00 sends 01 0C 03 00).
Encoded Uartf(const QString &field);
// "UARTB": the field, carriage return and line feed, in Latin-1.
Encoded Uartb(const QString &field);
// "CLI": the field's commands between "->" (blanks kept, empty ones too), each with
// its carriage return.
QStringList CliCommands(const QString &field);
// Every byte as two upper-case hex digits and a blank.
QString HexEcho(const QByteArray &bytes);

// A command line's history after `current` was sent: it first, then the first `keep`
// former entries without it and without empty ones.
QStringList UpdatedHistory(const QStringList &items, const QString &current, int keep = 10);

// ---- UART debug page sender -----------------------------------------------------
// Hex bytes written as two-digit pairs, tokens apart at any white space ("AA BB",
// "AABB" and "AA\tBB" all send AA BB). A token of an odd length or with a non-hex
// character refuses the text.
Encoded HexPairs(const QString &text);

// One line of a command file: its bytes, whether the debug page shows them as hex, and
// the pause after sending them.
struct TimedMessage {
    QByteArray bytes;
    bool hex = true;
    int pauseMs = 0;
};
// A command file: a quoted text or hex bytes, a colon and a pause in ms per line (lines end
// in LF, CR LF or CR); empty lines and lines holding "//" are skipped. `badLine` (counted
// from 1) names the first line that is not of that form (a NUL byte anywhere in a line
// included), or whose text cannot be sent as written: a byte that is no UTF-8 text (the file
// is read as UTF-8) or a character Latin-1 has no byte for (`why` says which); nothing of
// such a file is sent.
struct CommandFile {
    QList<TimedMessage> messages;
    int badLine = 0;
    QString why;  // beyond the line's form: what in it cannot be sent; may be empty
};
CommandFile ParseCommandFile(const QByteArray &content);

// The writes of one pass of a block cut in batches of `size` bytes (0 or less: the
// whole block in one write; the last batch takes the rest).
QList<QByteArray> Batches(const QByteArray &block, int size);

}  // namespace Terminal
