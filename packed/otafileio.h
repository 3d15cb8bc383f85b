// Whole-file reads and writes of the OTA, bin-to-HEX and HEXO steps, with the file's name
// and the reason in the failure text.
#pragma once

#include <QByteArray>
#include <QString>

class OutputSet;

namespace OtaFileIo {

// {absolute folder}/{complete base name}{suffix}: the file beside `path` that it names.
QString sibling(const QString &path, const char *suffix);

// The whole file; false with *error "Cannot read <file>: <reason>", also when it is no
// regular file or larger than any image a chip holds (ReadLimit::kImage, judged by its
// size before a byte is read).
bool readWhole(const QString &path, QByteArray *bytes, QString *error);
// Writes the bytes under a temporary name and renames it, so a failure leaves the previous
// file as it was; false with *error "Cannot write <file>: <reason>". With a build's set
// of outputs the file is staged in it instead, judged by `writer`, to take its name when
// the set is committed.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error, OutputSet *set = nullptr,
                const QString &writer = QString());

}  // namespace OtaFileIo
