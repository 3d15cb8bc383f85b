/*
 * Makes text fit for a log or console line and builds the rich text the log view holds. A coloured
 * entry goes through EscapeHtml before ColorSpan, or the span's own tags would be escaped too.
 * Store then finds where entries begin by the literal span start that ColorSpan writes, so the two
 * must change together. Nothing is kept here: the held text and its count belong to the caller.
 */
#include "app/logtext.h"

bool LogText::BreaksLines(QChar ch)
{
    const QChar::Category c = ch.category();
    return c == QChar::Other_Control || c == QChar::Separator_Line || c == QChar::Separator_Paragraph;
}

QString LogText::Printable(const QString &text)
{
    int first = 0;
    while (first < text.size() && !BreaksLines(text.at(first)))
        ++first;
    if (first == text.size())
        return text;
    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (int i = first; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (!BreaksLines(ch)) {
            out += ch;
            continue;
        }
        switch (ch.unicode()) {
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (ch.unicode() < 0x100)
                out += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString LogText::ConsoleEntry(const QString &text)
{
    QString out = Printable(text);
    int i = 0;
    while (i < out.size() && out.at(i).isSpace())
        ++i;
    if (i < out.size() && out.at(i) == QLatin1Char('{'))
        out.prepend(QLatin1Char('\\'));
    return out;
}

void LogText::EscapeHtml(QString &text)
{
    // "&" first, so the entities added later are not escaped again.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    text.replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
    // Runs after the angle brackets are escaped, so these tags stay markup. A CR LF pair gives two
    // breaks.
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
    // Tested before the entry is added: one arriving at count 200 still makes it 201, and from
    // then on each new entry pushes out the oldest.
    if (capOn && count > kEntryCap) {
        // Every "<" of an entry's text is escaped, so each "<span style=" opens an entry.
        const int next = html.indexOf(QLatin1String("<span style="), 1);
        // The search starts at 1 to pass over a span opening the text at 0. With no later span
        // nothing is cut.
        if (next > 0)
            html.remove(0, next);
        html += entry;
        return next > 0;
    }
    html += entry;
    ++count;
    return false;
}
