/*
 * Builds a report by joining fixed JSON pieces with texts passed through jsonEscape(), so a quote
 * or line break in a device name or message cannot end the string or split the line.
 */
#include "app/console_result.h"

namespace ConsoleResult {

QString jsonEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u == 0x7f)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

QString line(const QString &device, bool success, int code, const QString &message)
{
    // Joining with + leaves a "%1" inside a message as it is, where chained arg() calls could
    // replace it.
    return QStringLiteral("{\"Device\":\"") + jsonEscape(device)
        + QStringLiteral("\",\"Status\":\"") + (success ? QStringLiteral("Success") : QStringLiteral("Fail"))
        + QStringLiteral("\",\"Code\":") + QString::number(code)
        + QStringLiteral(",\"Message\":\"") + jsonEscape(message) + QStringLiteral("\"}");
}

}  // namespace ConsoleResult
