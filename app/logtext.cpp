#include "app/logtext.h"

void LogText::EscapeHtml(QString &text)
{
    // "&" first, so the entities added later are not escaped again.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    text.replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
}

void LogText::ColorSpan(QString &text, const QColor &color)
{
    const QString digits = QStringLiteral("%1%2%3")
                               .arg(color.red(), 2, 16, QLatin1Char('0'))
                               .arg(color.green(), 2, 16, QLatin1Char('0'))
                               .arg(color.blue(), 2, 16, QLatin1Char('0'));
    // Plain concatenation: a "%1" inside the text must never be substituted.
    text = QLatin1String("<span style=\" color:#") + digits + QLatin1String(";\">") + text +
           QLatin1String("</span>");
}

bool LogText::Store(QString &html, qint64 &count, bool capOn, const QString &entry, bool reset)
{
    if (reset) {
        count = 0;
        html = entry;
        return false;
    }
    if (capOn && count > kEntryCap) {
        // Every "<" of an entry's text is escaped, so each "<span style=" opens an entry.
        const int next = html.indexOf(QLatin1String("<span style="), 1);
        if (next > 0)
            html.remove(0, next);
        html += entry;
        return next > 0;
    }
    html += entry;
    ++count;
    return false;
}
