// What the tool asks of a file's name: its kind by its last suffix, and whether two names
// lead to the same file.
#pragma once

#include <QString>
#include <QStringList>

namespace FileNames {

// The last suffix, lower case: one rule for every kind test, so "APP.HEX" is a HEX file
// as much as "app.hex" (Windows keeps names in whatever case their maker chose).
QString suffixOf(const QString &path);
bool hasSuffix(const QString &path, const QString &suffix);

// Whether text may become part of a file's name (a model name in "app_<model>.hexf"):
// no control character, no folder separator, nothing a Windows name refuses, not "." or
// "..". Empty text is fit (it adds nothing).
bool fitsInName(const QString &text);

// Whether a and b name the same file: for files that exist, the same file (links
// followed, another spelling or a second name included); for names not made yet, the same
// name in the same folder (reached through links; letter case ignored where the file
// system ignores it). A file that exists is never one that does not.
bool sameFile(const QString &a, const QString &b);
// The first name of the list that leads to `path`; empty when none does.
QString firstSameFile(const QString &path, const QStringList &names);
// No input is ever an output: "<writer> would replace <input>, an input of the build" for
// the first input that `output` leads to (writer: what writes it, the output's name when
// empty); empty when it leads to none.
QString replacedInput(const QString &output, const QStringList &inputs, const QString &writer = QString());

}  // namespace FileNames
