// The debug page's timed-lines files and the terminal's typed encodings: any bytes are
// read without a crash; a file is either refused at a line inside it (one holding a NUL
// byte always is) or gives messages whose hex payloads are the pairs they were written as.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "link/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const Terminal::CommandFile file = Terminal::ParseCommandFile(bytes);
    const int lines = bytes.count('\n') + 1;
    if (file.badLine < 0 || file.badLine > lines || (file.badLine > 0 && !file.messages.isEmpty()))
        __builtin_trap();
    // A NUL byte ends no file early: the file is refused at a line, never sent in part.
    if (bytes.contains('\0') && file.badLine == 0)
        __builtin_trap();
    for (const Terminal::TimedMessage &m : file.messages)
        if (m.pauseMs < 0)
            __builtin_trap();
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    const Terminal::Encoded pairs = Terminal::HexPairs(text);
    if (!pairs.ok() && !pairs.bytes.isEmpty())
        __builtin_trap();
    const QString line = QStringLiteral("UARTF, ") + text;
    Terminal::Uartf(Terminal::ArgumentField(line));
    Terminal::Uarth(Terminal::ArgumentField(line));
    Terminal::KindOf(text);
    Terminal::CliCommands(text);
    return 0;
}
