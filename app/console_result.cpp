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
    return QStringLiteral("{\"Device\":\"") + jsonEscape(device)
        + QStringLiteral("\",\"Status\":\"") + (success ? QStringLiteral("Success") : QStringLiteral("Fail"))
        + QStringLiteral("\",\"Code\":") + QString::number(code)
        + QStringLiteral(",\"Message\":\"") + jsonEscape(message) + QStringLiteral("\"}");
}

}  // namespace ConsoleResult

namespace ConsoleLog {

bool hasFailureEntry(const QString &logHtml)
{
    // Every failing step of the tool logs a line with "Error:", mostly in red; a few
    // report in red without the word ("chip not in cmd mode!", "Erase failed!").
    static const QString red = QStringLiteral("<span style=\" color:#ff0000;\">");
    if (logHtml.contains(QLatin1String("Error:")))
        return true;
    int at = 0;
    while ((at = logHtml.indexOf(red, at)) >= 0) {
        at += red.size();
        const int end = logHtml.indexOf(QLatin1String("</span>"), at);
        const QString entry = logHtml.mid(at, end < 0 ? -1 : end - at);
        if (entry.contains(QLatin1String("error"), Qt::CaseInsensitive)
            || entry.contains(QLatin1String("fail"), Qt::CaseInsensitive)
            || entry.contains(QLatin1String("not&nbsp;in&nbsp;cmd&nbsp;mode")))
            return true;
    }
    return false;
}

}  // namespace ConsoleLog
