// The join of a ".hexo" image (built to run from OTP) with an application HEX text into
// "{base}_merge.hexo": the ".hexo" lines without their trailing end records and empty
// lines, then the application text unchanged, LF line ends.
#pragma once

#include <QByteArray>
#include <QString>

class OutputSet;

namespace HexoMerge {

// {absolute dir of the .hexo}/{complete base name}_merge.hexo
QString outputPath(const QString &hexoPath);

// Both texts with LF line ends (CR LF already read as LF).
QByteArray mergeText(const QByteArray &hexoText, const QByteArray &appText);

struct Result {
    bool ok = false;
    // "Cannot open hexo file", "Cannot open ihex file", the HEX reader's refusal of either
    // (an application or a ".hexo" of no data included: "<file> holds no data"), or the
    // output's name and reason.
    QString error;
    QString outputPath;
};

// With a build's set of outputs the joined file is staged in it, to take its name with
// the rest of the build.
Result mergeFiles(const QString &hexoPath, const QString &appPath, OutputSet *outputs = nullptr);

}  // namespace HexoMerge
