#include "app/logdocument.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kEntryStart = QStringLiteral("<span style=");

// A character the importer counts as collapsible white space.
bool collapsible(QChar c) { return c.isSpace() && c != QChar::Nbsp && c != QChar::ParagraphSeparator; }

void removeRange(QTextDocument *doc, int from, int length)
{
    if (length <= 0)
        return;
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(from + length, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

}  // namespace

bool LogDocument::InSync(const QTextDocument *doc) const
{
    // Cleared or re-set behind the mirror's back shows as a different length.
    return valid && doc == shown && doc->characterCount() == characters;
}

void LogDocument::Remember(const QTextDocument *doc)
{
    shown = doc;
    characters = doc->characterCount();
    valid = true;
}

void LogDocument::InsertPart(QTextDocument *doc, const QString &html)
{
    QTextCursor cur(doc);
    cur.movePosition(QTextCursor::End);
    const int start = cur.position();
    const int before = doc->characterCount();
    // A fresh import drops leading white space; within the whole text it is kept as one
    // blank when it follows other text. A stand-in character in front gives the importer
    // that context and is taken out again.
    const bool afterText = start > 0 && !collapsible(doc->characterAt(start - 1));
    if (afterText && !html.isEmpty()) {
        cur.insertHtml(QLatin1Char('x') + html);
        removeRange(doc, start, 1);
    } else {
        cur.insertHtml(html);
    }
    const int added = doc->characterCount() - before;
    if (html.startsWith(kEntryStart) || lengths.isEmpty())
        lengths.append(added);
    else
        lengths.last() += added;
}

void LogDocument::InsertParts(QTextDocument *doc, const QString &html)
{
    int from = 0;
    while (from < html.size()) {
        int next = html.indexOf(kEntryStart, from + 1);
        if (next < 0)
            next = html.size();
        InsertPart(doc, html.mid(from, next - from));
        from = next;
    }
    Remember(doc);
}

void LogDocument::Rebuild(QTextDocument *doc, const QString &html)
{
    doc->clear();
    lengths.clear();
    // One change of the document, laid out once: a change per part would lay out the
    // one growing text block again each time, at a cost that grows with its square.
    QTextCursor edit(doc);
    edit.beginEditBlock();
    InsertParts(doc, html);
    edit.endEditBlock();
    Remember(doc);
}

bool LogDocument::Append(QTextDocument *doc, const QString &html, bool cutOldest)
{
    if (!InSync(doc))
        return false;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    InsertParts(doc, html);
    if (cutOldest)
        CutOldest(doc);
    edit.endEditBlock();
    Remember(doc);
    return true;
}

void LogDocument::CutOldest(QTextDocument *doc)
{
    if (lengths.size() < 2)
        return;
    removeRange(doc, 0, lengths.takeFirst());
    // The held text now starts with what followed the cut; at the start of a text the
    // importer drops white space that it kept after the removed entry (one blank at
    // most, since runs collapse).
    if (doc->characterCount() > 1 && doc->characterAt(0) == QLatin1Char(' ')) {
        removeRange(doc, 0, 1);
        for (int &n : lengths) {
            if (n > 0) {
                --n;
                break;
            }
        }
    }
    Remember(doc);
}
