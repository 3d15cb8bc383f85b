// One generation's working state, shared by generator*.cpp. Not for other callers.
#pragma once

#include "app/outputset.h"
#include "flash/chipmap.h"
#include "image/hexout.h"
#include "packed/generator.h"

namespace PackedGen {

class Run {
public:
    Run(const Inputs &inputs, const Hooks &h, LogSink &sink)
        : in(inputs), hooks(h), log(sink), chip(inputs.chip, inputs.flashSize)
    {
    }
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
    // A record range where it lands on the chip, in the one form the overlap test compares
    // (the region's offsets, regions apart); false, after the refusal, when it lands in
    // no region or runs past the end of the one it starts in. A group the layout itself
    // places (`layoutOwn`: tables, keys, boot groups, the application group) at an address
    // the chip table gives the model no region for is kept where the layout puts it,
    // compared by its address among such groups (*inRegion false). Empty ranges pass.
    bool onChip(const Range &r, const QString &what, Range *landed, bool layoutOwn = false, bool *inRegion = nullptr);
    // Lands the range and enters it unless it overlaps an earlier group.
    bool testAndEnter(const Range &r, const QString &what, const QString &message, bool layoutOwn = false);
    // Whether a landed range overlaps an earlier group (logged), and enters it.
    bool clashes(const Range &landed, bool inRegion);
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

    chipmap::Layout chip;   // the regions of the model built for
    QList<Range> segments;  // where the groups land on the chip (onChip's form)
    QList<Range> outside;   // layout groups at addresses of no region, by address
    QString addressMap;
    bool layoutFailed = false;
};

}  // namespace PackedGen
