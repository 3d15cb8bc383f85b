// One generation's working state, shared by generator*.cpp. Not for other callers.
#pragma once

#include "app/outputset.h"
#include "image/hexout.h"
#include "packed/generator.h"

namespace PackedGen {

class Run {
public:
    Run(const Inputs &inputs, const Hooks &h, LogSink &sink) : in(inputs), hooks(h), log(sink) {}
    Result exec();

private:
    // generator.cpp
    bool fail(const QString &line);
    bool windows();
    bool sections();
    bool versionCheck();
    QString converted(const QString &path);
    QString blockFormOfApp(bool fourKb);
    bool readBoot(const QString &path);
    bool callSection(const Sections::WriterCall &call, const QString &boot, QString *text);
    // Every file the build reads: no name it writes (image, merge, CRC name) may be one.
    QStringList inputPaths() const;
    bool outputsReplaceNoInput();
    bool appAddressReadable();

    // generator_records.cpp
    bool preflight();
    bool openOutput();
    void closeOutput();
    bool records();
    bool firstBlock();
    bool keyBlock();
    bool bootGroups();
    bool secondBlock();
    bool applicationGroup();
    bool bootCheckFails() const;
    void group(quint32 address, const QByteArray &bytes);
    void groupText(quint32 address, const QString &hexText);
    bool testAndEnter(const Range &r, const QString &message);
    void layout();
    void resources();
    void xipParts();
    void writeHexParts(const HexPackList &parts, int row);

    // generator_finish.cpp
    Result finish();
    bool readBootLoader();
    // The image (under its CRC name for the merge generator) and its "_merge" file,
    // staged together from the image's bytes as read back.
    bool stageOutputs(const QByteArray &image);
    OutputSet &outputs() { return hooks.outputs ? *hooks.outputs : ownOutputs; }
    // Whether the image carries keys (SEC_MIC, CHIP_ID): it and its merge and CRC-named
    // forms are owner-only.
    bool keyed() const { return in.keyType == KeySecMic || in.keyType == KeyChipId; }

    const Inputs &in;
    const Hooks &hooks;
    LogSink &log;
    Result result;

    HexPackList xip;
    HexPackList appParts;
    HexPackList bootParts;
    HexPackList bootOrder;  // the boot parts in the order their table was made for
    bool flashWindow = false;
    QString firstText;
    QString secondText;

    hexout_state hs{};
    quint32 firstAddress = 0;
    quint32 bootFlashAddress = 0;
    quint32 secondAddress = 0;
    quint32 appAddress = 0;

    // What the record sequence wrote where (empty ranges for groups not written).
    Range keyRange;
    Range ivRange;
    QList<Range> bootRanges;
    Range appRange;

    OutputSet ownOutputs;  // when the caller gives no set
    QString bootLoaderPath;  // the "_merge" file's boot loader, read before the image is built
    MergeInput bootLoader;

    QList<Range> segments;
    QString addressMap;
    bool layoutFailed = false;
};

}  // namespace PackedGen
