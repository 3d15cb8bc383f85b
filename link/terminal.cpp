/*
 * Turns terminal lines and command files into the bytes to send. KindOf reads the word before a
 * line's first comma and ArgumentField the part after it. The hex encoders split such a field into
 * tokens and check each before converting it; a bad token leaves an error and no bytes, so test
 * ok() before using the result. ParseCommandFile cuts a file into lines, then hands quoted text to
 * Latin1 and hex to HexPairs. No call changes anything a later one depends on.
 */
#include "link/terminal.h"

#include <QRegularExpression>

#include "app/hextext.h"

namespace Terminal {

namespace {

// Checked besides the number conversion because toUInt with base 16 also takes a prefix, as in
// "0x1F".
const QRegularExpression &hexDigits()
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return re;
}

QStringList blankTokens(const QString &field)
{
    // Two blanks in a row are one gap, not an empty token that becomes a byte.
    return field.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The lines of a file without their ends: LF, CR LF and a CR alone each end one.
QList<QByteArray> fileLines(const QByteArray &content)
{
    QList<QByteArray> lines;
    int start = 0;
    for (int i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        if (c != '\n' && c != '\r')
            continue;
        lines << content.mid(start, i - start);
        // Steps over the LF of a CR LF; otherwise "a\r\nb" would give an empty line between the
        // two and shift the line numbers reported as badLine.
        if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Content that ends in a line end gives one more, empty line here, which ParseCommandFile
    // skips.
    lines << content.mid(start);
    return lines;
}

// Where the first byte of a line that is no UTF-8 text stands, or -1: every character
// before it is written back as the bytes it was read from.
int firstNonUtf8(const QByteArray &line, const QString &text)
{
    // Bytes that are no UTF-8 decode to U+FFFD, which encodes as EF BF BD, so they do not survive
    // the round trip. For 41 FF 42 the "A" matches, then EF BF BD differs from what stands at
    // offset 1, and 1 is returned.
    if (text.toUtf8() == line)
        return -1;
    int at = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one character, since half a pair has no UTF-8 form.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        if (line.mid(at, bytes.size()) != bytes)
            return at;
        at += bytes.size();
        i += n - 1;
    }
    return at < line.size() ? at : -1;
}

}  // namespace

Encoded Latin1(const QString &text)
{
    Encoded out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xFF)
            continue;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // Joining the pair lets the message name the whole character: D83D DE00 is reported as
        // U+1F600, not as its first half.
        const uint code = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        out.error = QStringLiteral("\"%1\" (U+%2) has no byte in Latin-1, the encoding the terminal sends text in")
                        .arg(text.mid(i, pair ? 2 : 1), HexText::ToHexText(int(code), 2));
        return out;
    }
    out.bytes = text.toLatin1();
    return out;
}

QString NotSent(const QString &kind, const QString &why)
{
    return QStringLiteral(" Error:%1 line not sent: %2").arg(kind, why);
}

LineKind KindOf(const QString &line)
{
    const QString prefix = line.section(QLatin1Char(','), 0, 0).trimmed();
    static const QList<QPair<QString, LineKind>> keywords = {
        {QStringLiteral("UARTH"), LineKind::Uarth}, {QStringLiteral("UARTA"), LineKind::Uarta},
        {QStringLiteral("UARTB"), LineKind::Uartb}, {QStringLiteral("UARTF"), LineKind::Uartf},
        {QStringLiteral("CLI"), LineKind::Cli}};
    // Two exact comparisons instead of a case-blind one: "UARTH" and "uarth" match, "Uarth" ends
    // as Unknown.
    for (const auto &k : keywords)
        if (prefix == k.first || prefix == k.first.toLower())
            return k.second;
    return LineKind::Unknown;
}

QString ArgumentField(const QString &line)
{
    if (!line.contains(QLatin1Char(',')))
        return QString();
    // "UARTH, 01 02 ,note" gives "01 02"; a further comma ends the field, so the field cannot hold
    // one.
    return line.section(QLatin1Char(','), 1, 1).trimmed();
}

Encoded Uarth(const QString &field)
{
    Encoded out;
    for (const QString &token : blankTokens(field)) {
        bool ok = false;
        // The conversion also fails above FFFFFFFF, so a token of nine digits such as 123456789 is
        // refused although all its characters are hex.
        const uint value = token.toUInt(&ok, 16);
        if (!ok || !hexDigits().match(token).hasMatch()) {
            out.error = QStringLiteral("\"%1\" is not a hex number").arg(token);
            out.bytes.clear();
            return out;
        }
        out.bytes.append(char(value & 0xFF));
    }
    return out;
}

Encoded Uartf(const QString &field)
{
    Encoded out;
    for (const QString &token : blankTokens(field)) {
        if (!hexDigits().match(token).hasMatch()) {
            out.error = QStringLiteral("\"%1\" is not hex digits").arg(token);
            out.bytes.clear();
            return out;
        }
        if (token.size() % 2 != 0) {
            out.error = QStringLiteral("\"%1\" has an odd number of digits").arg(token);
            out.bytes.clear();
            return out;
        }
        // Multi-byte values go on the wire low byte first.
        QByteArray group;
        // Prepending reverses the pairs: 030C gives 03, then 0C 03. Converting two digits at a
        // time also leaves the token's length without the 32-bit limit Uarth has.
        for (int i = 0; i < token.size(); i += 2)
            group.prepend(char(token.midRef(i, 2).toUInt(nullptr, 16)));
        out.bytes += group;
    }
    return out;
}

Encoded Uartb(const QString &field) { return Latin1(field + QStringLiteral("\r\n")); }

QStringList CliCommands(const QString &field)
{
    QStringList commands;
    // Empty parts are kept, so an empty field still gives one command, a carriage return alone,
    // and "a->->b" gives three.
    for (const QString &part : field.split(QStringLiteral("->")))
        commands << part + QLatin1Char('\r');
    return commands;
}

QString HexEcho(const QByteArray &bytes)
{
    QString out;
    // Without the cast a byte from 80 up could be widened with its sign, where char is signed, and
    // no longer print as two digits.
    for (char c : bytes)
        out += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QStringList UpdatedHistory(const QStringList &items, const QString &current, int keep)
{
    QStringList out{current};
    int taken = 0;
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        // Former entries are counted before the comparison with the current one, so a repeat uses
        // up a place. With keep 3, items a, b, c, d and current b, the result is b, a, c; with a
        // new current it would hold four entries.
        if (taken++ >= keep)
            break;
        if (item != current)
            out << item;
    }
    return out;
}

Encoded HexPairs(const QString &text)
{
    Encoded out;
    for (const QString &token : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // Must come before fromHex, which skips characters that are not hex and accepts an odd
        // length without reporting either.
        if (!hexDigits().match(token).hasMatch() || token.size() % 2 != 0) {
            out.error = QStringLiteral("\"%1\" is not two-digit hex bytes").arg(token);
            out.bytes.clear();
            return out;
        }
        out.bytes += QByteArray::fromHex(token.toLatin1());
    }
    return out;
}

CommandFile ParseCommandFile(const QByteArray &content)
{
    // The pairs may be absent, so ":500" is a valid line: no bytes and a pause of 500 ms. Between
    // pairs one white-space character is allowed, and pairs run together only at the end: "AA
    // BBCC:10" passes, "AABB CC:10" does not.
    static const QRegularExpression form(
        QStringLiteral("^(\".+\"|([0-9a-fA-F]{2}\\s)*([0-9a-fA-F]{2})*)\\:\\d+$"));
    CommandFile file;
    auto refuse = [&file](int line, const QString &why = QString()) {
        file.badLine = line;
        file.why = why;
        file.messages.clear();
        return file;
    };
    // Every byte: the QByteArray form of the conversion would stop at a NUL byte and send
    // the lines before it as the whole file. A NUL is no part of a command line.
    const QList<QByteArray> lines = fileLines(content);
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &raw = lines.at(i);
        const QString text = QString::fromUtf8(raw.constData(), raw.size());
        const QString line = text.trimmed();
        // Stands before the skipping of comment lines, so a NUL refuses the file even in a line
        // holding "//".
        if (line.contains(QChar(0)))
            return refuse(i + 1);
        if (line.isEmpty() || line.contains(QLatin1String("//")))
            continue;
        // The last colon, because quoted text may hold colons itself: "a:b":100 is the text a:b
        // and a pause of 100.
        const int colon = line.lastIndexOf(QLatin1Char(':'));
        TimedMessage m;
        bool pauseOk = false;
        const QString payload = line.left(colon).trimmed();
        if (form.match(line).hasMatch())
            m.pauseMs = line.mid(colon + 1).trimmed().toInt(&pauseOk);
        // Also reached when the form matched but the pause does not fit an int, as with
        // 2147483648.
        if (!pauseOk)
            return refuse(i + 1);
        if (payload.contains(QLatin1Char('"'))) {
            // The text goes out as written: a byte read as no character, or a character
            // Latin-1 has no byte for, would go out as "?".
            const int bad = firstNonUtf8(raw, text);
            // Searches the untrimmed line, so that the offset found is valid in raw when the
            // message picks the byte from it.
            if (bad >= 0)
                return refuse(i + 1, QStringLiteral("the byte %1 is no UTF-8 text (a command file is read as UTF-8)")
                                         .arg(HexText::ToHexText(quint8(raw.at(bad)), 1)));
            const Encoded e = Latin1(payload.section(QLatin1Char('"'), 1, 1));
            if (!e.ok())
                return refuse(i + 1, e.error);
            m.bytes = e.bytes;
            m.hex = false;
        } else {
            const Encoded e = HexPairs(payload);
            if (!e.ok())
                return refuse(i + 1);
            m.bytes = e.bytes;
        }
        file.messages << m;
    }
    return file;
}

QList<QByteArray> Batches(const QByteArray &block, int size)
{
    // Also keeps the loop below from running forever on a step of 0. An empty block gives one
    // empty write here, but no write at all with a positive size.
    if (size <= 0)
        return {block};
    QList<QByteArray> out;
    for (int at = 0; at < block.size(); at += size)
        out << block.mid(at, size);
    return out;
}

}  // namespace Terminal
