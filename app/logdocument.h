// Keeps the log view's document equal to what setting the whole held log text would give,
// while touching only the new entry (and the oldest one when the entry cap cuts it): one
// entry then costs the same whether the log holds ten entries or two hundred.
//
// The held text is a run of segments, each starting at an entry's "<span style=" (the
// first may be a lone "<br>"); the cap always cuts exactly the first segment. The mirror
// knows how many document characters each segment became, so a cut is one removal at
// the front. Where the rich-text importer's handling of white space depends on what came
// before (a blank after text is kept, one at the very start is dropped), the mirror
// reproduces it, so the view is character for character what a full re-set shows.
#pragma once

#include <QString>
#include <QVector>

class QTextDocument;

class LogDocument {
public:
    // Replaces the document's content by the whole held text, at a cost that follows its
    // length.
    void Rebuild(QTextDocument *doc, const QString &html);
    // Appends held text that follows what the document shows and, with `cutOldest`,
    // removes the oldest segment as the entry cap cuts it from the held text: one change
    // of the document, laid out once. False when the document was changed behind the
    // mirror's back (cleared, re-set), so the caller rebuilds.
    bool Append(QTextDocument *doc, const QString &html, bool cutOldest = false);
    // The document shows nothing the mirror knows of.
    void Forget() { valid = false; }

private:
    bool InSync(const QTextDocument *doc) const;
    // Inserts held text part by part, each segment start beginning a new part.
    void InsertParts(QTextDocument *doc, const QString &html);
    void InsertPart(QTextDocument *doc, const QString &html);
    void Remember(const QTextDocument *doc);
    void CutOldest(QTextDocument *doc);

    QVector<int> lengths;  // document characters of each segment, oldest first
    const QTextDocument *shown = nullptr;
    int characters = 0;
    bool valid = false;
};
