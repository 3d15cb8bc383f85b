// The HEX forms the boot loaders and image builders take besides plain ".hex":
// ".ihex" (sections of the 0x1FFF0000 region without address records between them) and
// the block forms ".hex16"/".ihex16"/".hexf16" (16 KB blocks) and ".hex4"/".ihex4"/".hexf4"
// (4 KB blocks), each block opened by its own extended linear address record.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "image/hexpack.h"
#include "image/intelhex.h"

namespace HexVariants {

// --- .ihex ------------------------------------------------------------------
// The converted file's name: {complete base name}.hex, in a folder private to this run of
// the tool (one per input folder), so a conversion never replaces a file of the user's.
QString ihexOutputPath(const QString &inputPath);

struct IhexConversion {
    QByteArray text;
    LineMap sourceLines;  // line of the .ihex each output line comes from
};

// Inserts ":020000041FFFDC" after every line whose successor's offset lies 0x400 or more
// above its own (unless the line is itself an extended linear address record), and makes
// sure the text ends with the end record. Lines end in LF; CR of CR LF input is dropped.
IhexConversion convertIhex(const QByteArray &input);
QByteArray convertIhexText(const QByteArray &input);

// Converts and reads an .ihex file in memory; a refusal names the .ihex and its line.
HexReadResult readIhexFile(const QString &inputPath);

// An image file the tool takes as an input, read whole through the checked reader: an
// ".ihex" converted in memory, any other suffix read as Intel-HEX. Refused, the file named,
// when it cannot be read, the reader refuses it, or it holds no data (status NoData).
// *bytes gets the file's bytes as read, when the image was taken; `openFailure`, when
// given, is the text of a file that cannot be opened; `options` bound its parts, or judge
// it without keeping them.
HexReadResult readImageFile(const QString &path, QByteArray *bytes = nullptr,
                            const QString &openFailure = QString(),
                            const HexReadOptions &options = HexReadOptions());

// Converts inputPath and, when the result reads as a HEX image, writes it to
// ihexOutputPath(inputPath) (LF line ends) and returns that path. Empty path on failure,
// with *error "Cannot open app files" when the input cannot be read, the reader's refusal
// (naming the .ihex and its line), or the output's name and reason when it cannot be written.
QString convertIhexFile(const QString &inputPath, QString *error = nullptr);

// --- block forms ------------------------------------------------------------
enum class BlockForm {
    Hex16Slot,    // the 16 KB cut the image builders ask for
    Hex16Button,  // the 16 KB cut of the HEX Merge page's button
    Hex4Slot,
    Hex4Button,
};

quint32 blockSize(BlockForm form);  // 0x4000 or 0x1000

// Output name by the input's last suffix ("hexf", "ihex" or "hex", in any case),
// the chip index and the chip model names; empty for any other suffix.
QString blockOutputPath(const QString &inputPath, BlockForm form, int chipVersion,
                        const QStringList &modelNames);

// Every part cut from its start into blocks of at most blockSize bytes (a part of size 0
// gives nothing), each block written as its own address record and data records; then
// the end record. CR LF line ends.
QByteArray blockSplitText(const HexPackList &parts, quint32 blockSize);

// Writes blockSplitText to the path; false (and *error) when it cannot be written.
bool writeBlockSplitFile(const QString &path, const HexPackList &parts, quint32 blockSize,
                         QString *error = nullptr);

}  // namespace HexVariants
