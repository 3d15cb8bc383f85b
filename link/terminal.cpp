#include "link/terminal.h"

#include <QRegularExpression>

namespace Terminal {

namespace {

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

}  // namespace

LineKind KindOf(const QString &line)
{
    const QString prefix = line.section(QLatin1Char(','), 0, 0).trimmed();
    static const QList<QPair<QString, LineKind>> keywords = {
        {QStringLiteral("UARTH"), LineKind::Uarth}, {QStringLiteral("UARTA"), LineKind::Uarta},
        {QStringLiteral("UARTB"), LineKind::Uartb}, {QStringLiteral("UARTF"), LineKind::Uartf},
        {QStringLiteral("CLI"), LineKind::Cli}};
    for (const auto &k : keywords)
        if (prefix == k.first || prefix == k.first.toLower())
            return k.second;
    return LineKind::Unknown;
}

QString ArgumentField(const QString &line)
{
    if (!line.contains(QLatin1Char(',')))
        return QString();
    return line.section(QLatin1Char(','), 1, 1).trimmed();
}

Encoded Uarth(const QString &field)
{
    Encoded out;
    for (const QString &token : blankTokens(field)) {
        bool ok = false;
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
        for (int i = 0; i < token.size(); i += 2)
            group.prepend(char(token.midRef(i, 2).toUInt(nullptr, 16)));
        out.bytes += group;
    }
    return out;
}

QByteArray Uartb(const QString &field) { return (field + QStringLiteral("\r\n")).toLatin1(); }

QStringList CliCommands(const QString &field)
{
    QStringList commands;
    for (const QString &part : field.split(QStringLiteral("->")))
        commands << part + QLatin1Char('\r');
    return commands;
}

QString HexEcho(const QByteArray &bytes)
{
    QString out;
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
    static const QRegularExpression form(
        QStringLiteral("^(\".+\"|([0-9a-fA-F]{2}\\s)*([0-9a-fA-F]{2})*)\\:\\d+$"));
    CommandFile file;
    // Every byte: the QByteArray form of the conversion would stop at a NUL byte and send
    // the lines before it as the whole file. A NUL is no part of a command line.
    const QStringList lines = QString::fromUtf8(content.constData(), content.size()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.contains(QChar(0))) {
            file.badLine = i + 1;
            file.messages.clear();
            return file;
        }
        if (line.isEmpty() || line.contains(QLatin1String("//")))
            continue;
        const int colon = line.lastIndexOf(QLatin1Char(':'));
        TimedMessage m;
        bool pauseOk = false;
        const QString payload = line.left(colon).trimmed();
        if (form.match(line).hasMatch())
            m.pauseMs = line.mid(colon + 1).trimmed().toInt(&pauseOk);
        if (!pauseOk) {
            file.badLine = i + 1;
            file.messages.clear();
            return file;
        }
        if (payload.contains(QLatin1Char('"'))) {
            m.bytes = payload.section(QLatin1Char('"'), 1, 1).toLatin1();
            m.hex = false;
        } else {
            const Encoded e = HexPairs(payload);
            if (!e.ok()) {
                file.badLine = i + 1;
                file.messages.clear();
                return file;
            }
            m.bytes = e.bytes;
        }
        file.messages << m;
    }
    return file;
}

QList<QByteArray> Batches(const QByteArray &block, int size)
{
    if (size <= 0)
        return {block};
    QList<QByteArray> out;
    for (int at = 0; at < block.size(); at += size)
        out << block.mid(at, size);
    return out;
}

}  // namespace Terminal
