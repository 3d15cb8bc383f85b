// The debug page's timed-lines files and the terminal's typed encodings: any bytes are
// read without a crash; a file is either refused at a line inside it (one holding a NUL
// byte always is) or gives messages whose hex payloads are the pairs they were written as
// and whose texts are written in the file as they go out (no "?" in place of a character);
// LF, CR LF and CR end its lines alike.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "link/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const Terminal::CommandFile file = Terminal::ParseCommandFile(bytes);
    const int lines = QByteArray(bytes).replace("\r\n", "\n").replace('\r', '\n').count('\n') + 1;
    if (file.badLine < 0 || file.badLine > lines || (file.badLine > 0 && !file.messages.isEmpty()))
        __builtin_trap();
    // A NUL byte ends no file early: the file is refused at a line, never sent in part.
    if (bytes.contains('\0') && file.badLine == 0)
        __builtin_trap();
    for (const Terminal::TimedMessage &m : file.messages) {
        if (m.pauseMs < 0)
            __builtin_trap();
        if (!m.hex && !bytes.contains(QString::fromLatin1(m.bytes.constData(), m.bytes.size()).toUtf8()))
            __builtin_trap();
    }
    // The same lines ended by CR or CR LF read as they do ended by LF.
    if (!bytes.contains('\r')) {
        for (const char *end : {"\r", "\r\n"}) {
            const Terminal::CommandFile other = Terminal::ParseCommandFile(QByteArray(bytes).replace('\n', end));
            if (other.badLine != file.badLine || other.messages.size() != file.messages.size())
                __builtin_trap();
            for (int i = 0; i < file.messages.size(); ++i)
                if (other.messages.at(i).bytes != file.messages.at(i).bytes)
                    __builtin_trap();
        }
    }
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    const Terminal::Encoded pairs = Terminal::HexPairs(text);
    if (!pairs.ok() && !pairs.bytes.isEmpty())
        __builtin_trap();
    // Text is sent in Latin-1 whole, or refused: never a "?" in place of a character.
    const Terminal::Encoded latin1 = Terminal::Latin1(text);
    if (latin1.ok() ? QString::fromLatin1(latin1.bytes.constData(), latin1.bytes.size()) != text
                    : !latin1.bytes.isEmpty())
        __builtin_trap();
    const QString line = QStringLiteral("UARTF, ") + text;
    Terminal::Uartf(Terminal::ArgumentField(line));
    Terminal::Uarth(Terminal::ArgumentField(line));
    Terminal::KindOf(text);
    Terminal::CliCommands(text);
    return 0;
}
