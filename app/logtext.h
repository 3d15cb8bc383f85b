// The held rich text of the log view: how one entry is escaped and coloured, and how the
// text grows and is cut. Kept apart from the widgets so the rules test headless.
#pragma once

#include <QColor>
#include <QString>

class LogText {
public:
    // In window mode the view keeps about this many entries once it is full.
    static constexpr qint64 kEntryCap = 200;

    // The one rule for text that reaches a log or console line: every control character
    // (and the Unicode line and paragraph separators, which some line readers split at)
    // is shown escaped ("\r", "\n", "\t", "\xNN", "\uNNNN"), so no text from a chip,
    // a file or the settings can end a line or start one of its own. Text without such
    // characters comes back unchanged, so applying it twice changes nothing.
    static QString Printable(const QString &text);
    // Whether Printable escapes the character: a control character or a Unicode line or
    // paragraph separator.
    static bool BreaksLines(QChar ch);
    // A log entry as standard output shows it: printable, and never taken for one of the
    // console's result lines, which alone begin with "{": an entry whose first non-blank
    // character is "{" (a chip's burst or reply can be just that) gets a "\" before it.
    static QString ConsoleEntry(const QString &text);
    // Escapes rich-text characters; blanks become "&nbsp;", CR and LF each "<br>".
    static void EscapeHtml(QString &text);
    // Wraps the (escaped) text in a span of the colour's six lower-case hex digits.
    static void ColorSpan(QString &text, const QColor &color);
    // Adds one finished entry to the held text. reset: the entry alone starts a new text
    // and count. With the cap on and more than kEntryCap entries counted, the oldest
    // entry is cut first and the count stays. Without the cap the text only grows, at a
    // cost that does not depend on its length. True when the oldest entry was cut.
    static bool Store(QString &html, qint64 &count, bool capOn, const QString &entry, bool reset);
};
