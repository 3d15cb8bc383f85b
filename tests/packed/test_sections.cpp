// Section writers of packed images against words built here from their layouts: numbers
// turned little-endian by hand, CRC-16/ARC computed bit by bit, MICs from OpenSSL's CCM
// and from the block-counting variant composed of OpenSSL ECB blocks.
#include <QtTest>

#include <QTemporaryDir>

#include "image/crc16.h"
#include "packed/sections.h"
#include "tests/image/ccmoracle.h"

using namespace Sections;

// Checks which section writers a chip, mode and app file call for, whether the input paths are
// usable, and the exact hex text each writer produces. Data functions fill a row with a writer, a
// part list and a SectionInputs value. The matching test hands these to build() and compares text,
// warning count and flash part count, or the refusal message. Expected text is glued together from
// eight-digit words made by le(), leAddr(), crcWord() and the tag helpers, so a row reads like the
// table it describes. Since build() may rearrange the list it is given, tests pass it their own
// copy. The metatype declarations must stay at global scope so the types can serve as column
// types.
Q_DECLARE_METATYPE(HexPackList)
Q_DECLARE_METATYPE(Sections::SectionInputs)
Q_DECLARE_METATYPE(Sections::Writer)
Q_DECLARE_METATYPE(Sections::Source)

// A fetched cell as an expression, for comparisons against a column.
#define FETCHED(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

namespace {

// One word of all ones. It stands wherever a table has a word but no check value for it, such as
// the fourth word of an entry under EncKeyType::None.
const QString M = QStringLiteral("FFFFFFFF");
// 480 digits are 240 bytes, or 60 words, between the four header words and the first entry in the
// QMX3820-family tables. The lower case matters: the text comparison is case-sensitive, while le()
// and hexOf() give upper case.
const QString FILL = QString(480, QLatin1Char('f'));
const QByteArray kSecKey = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
// Differs from kSecKey so that a tag made under the wrong key cannot match; the hex16 SEC_MIC row
// depends on this.
const QByteArray kOtaKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray kSecIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabac");
// Sixteen characters, of which secMicTag() uses only the first thirteen. A writer that took
// another slice of the text would give a different tag.
const QString kCcmNonceText = QStringLiteral("CcmNonceText-16c");
const CcmVariant kVariant{0x3B, 0x07, 0x0101};
// Two different associated-data bytes, so a SEC_MIC tag and a CHIP_ID tag cannot be swapped
// unnoticed.
const uint8_t kAadSecMic = 0x5A, kAadChipId = 0xA5;
const QString kIv = QStringLiteral("ABC");

// A 32-bit value as its four bytes, least significant first.
QString le(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return QString::fromLatin1(b.toHex().toUpper());
}
// Parses the address as hex whatever its letter case, so "1fff4000" and "1FFF4000" give the same
// word, 0040FF1F. Text that does not parse becomes zero, which would show up as a mismatch in the
// row using it.
QString leAddr(const char *addrText) { return le(QString::fromLatin1(addrText).toUInt(nullptr, 16)); }

// Fills byte i with 7i + 29 * seed + 3, modulo 256. Seed 1 starts 0x20, 0x27, 0x2E. Two parts with
// the same seed and size hold the same bytes and so have equal CRCs and tags; rows that must tell
// equal-sized parts apart pass different seeds.
QByteArray pattern(int n, int seed)
{
    QByteArray a(n, '\0');
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 7 + seed * 29 + 3) & 0xFF);
    return a;
}

// The address text is passed on exactly as written, because some writer rules compare it by letter
// case. Size is in bytes, and the default seed suits rows whose expected text does not depend on
// the contents.
HexPackPtr part(const char *addr, int size, int seed = 1)
{
    return HexPackPtr::create(HexPack::fromBytes(QString::fromLatin1(addr), pattern(size, seed)));
}

// CRC-16/ARC bit by bit: reflected 0xA001, start 0.
QString crcWord(const HexPackPtr &p)
{
    quint16 crc = 0;
    for (char c : p->bytes()) {
        // The cast to unsigned stops a byte of 0x80 or more from being sign-extended, which would
        // flip the upper eight bits of the CRC as well.
        crc ^= quint8(c);
        // Low bit first: the bit about to be shifted out decides whether the polynomial is
        // applied, as the reflected form requires.
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return le(crc);
}

QString hexOf(const QByteArray &b) { return QString::fromLatin1(b.toHex().toUpper()); }
// Turns expected table text back into bytes, so a table MIC can be computed over the very words
// the row expects. Either letter case is accepted.
QByteArray bytesOf(const QString &text) { return QByteArray::fromHex(text.toLatin1()); }

// Tags from the oracles.
QString stdMic(const QByteArray &nonce, uint8_t aad, const QByteArray &msg)
{
    return hexOf(CcmOracle::opensslCcm(kSecKey, nonce, aad, msg).right(4));
}
// CCM takes a nonce of at most 13 bytes, hence the cut: the 16-character setting contributes
// "CcmNonceText-". The whole part or table is the message, with the SEC_MIC associated byte.
QString secMicTag(const QByteArray &msg) { return stdMic(kCcmNonceText.left(13).toLatin1(), kAadSecMic, msg); }
// Same key and cipher as secMicTag(), but with the 13-byte pack IV as nonce and the other
// associated byte.
QString chipIdTag(const QByteArray &msg) { return stdMic(kSecIv, kAadChipId, msg); }
// Pads the IV field on the right with the character '0', not with zero bytes, up to 13 characters:
// "ABC" becomes "ABC0000000000".
QByteArray ivNonce() { return kIv.leftJustified(13, QLatin1Char('0')).toLatin1(); }
// Tag of the block-counting variant, used by the QMX3820-family, QMX3856 and hex16 rows. The key
// is a parameter because the hex16 table signs under the OTA key while the others use kSecKey.
QString blockTag(const QByteArray &key, const QByteArray &msg)
{
    return hexOf(CcmOracle::variantReference(kVariant, key, ivNonce(), msg).right(4));
}

// The enum value is the index, so the names must stay in the order of PackedMode's values, and a
// mode added there needs its text here at the same position.
const char *modeText(PackedMode m)
{
    static const char *const names[] = {"Single Has FCT", "Single No FCT", "Dual Has FCT", "Dual No FCT",
                                        "No OTA",         "SLB OTA",       "tovra"};
    return names[int(m)];
}

// The common starting point of the rows: FLA_ADDR 3000 and every key, IV and setting filled in.
// Part flags, OTP, run address, APP_ADDR and the third-pass address are left at their defaults, so
// a row that needs one sets it through with(). The mode's index and its text come from the same
// value and therefore agree.
SectionInputs inputs(int chip, PackedMode mode, EncKeyType key)
{
    SectionInputs in;
    in.chipVersion = chip;
    in.modeIndex = int(mode);
    in.modeText = QString::fromLatin1(modeText(mode));
    in.keyType = int(key);
    in.flaAddrText = QStringLiteral("3000");
    in.keys.settings = KeySettings::fromValues(QStringLiteral("TestKeyText16chr"), kCcmNonceText, kAadSecMic,
                                               kAadChipId, kVariant, IvWalk{});
    in.keys.ivFieldText = kIv;
    in.keys.secKey = kSecKey;
    in.keys.otaSecKey = kOtaKey;
    in.keys.secIv = kSecIv;
    return in;
}

// Takes the inputs by value, so a shared baseline such as noOta stays untouched while a row edits
// and returns its own copy.
SectionInputs with(SectionInputs in, const std::function<void(SectionInputs &)> &change)
{
    change(in);
    return in;
}

}  // namespace

// Qt Test runs the private slots in the order declared and calls the slot named with a _data
// suffix first to supply the rows. The two names must therefore match, and a new test has to be
// declared here to run at all.
class TestSections : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void inputCheck_data();
    void inputCheck();
    void writers_data();
    void writers();
    void reorderedLists_data();
    void reorderedLists();
    void refusals_data();
    void refusals();
    void manyPartsWhereTheTableHasRoom();
    void authFlagOnQmx3822ActsAsNoFlag();
};

// Each row gives the choice as chip, OTA, key type and app file, then the two planned steps as
// writer and source. Values are streamed in column order and their types must match the columns
// exactly, which is why the enums are cast to int.
void TestSections::plan_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<bool>("ota");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<bool>("oap");
    QTest::addColumn<Writer>("first");
    QTest::addColumn<Source>("firstSource");
    QTest::addColumn<Writer>("second");
    QTest::addColumn<Source>("secondSource");

    const int sec = int(EncKeyType::SecMic), crc = int(EncKeyType::CrcChk), none = int(EncKeyType::None);
    QTest::newRow("3820 ota sec_mic") << int(Qmx3820) << true << sec << "a.hex" << false << Writer::SectionsSecMic
                                      << Source::BootFile << Writer::SectionsHex16 << Source::AppHex16File;
    QTest::newRow("3822 ota crc") << int(Qmx3822) << true << crc << "a.hex" << false << Writer::SectionsOta
                                  << Source::BootFile << Writer::SectionsHex16 << Source::AppHex16File;
    // For the QMX3830 family under OTA the app's extension decides the second step: an .ihex app
    // gets SectionsOap2, a .hex app gets none. The next row shows that the extension matches in
    // upper case too, and that the OAP flag changes nothing here.
    QTest::newRow("3830 ota ihex") << int(Qmx3830) << true << none << "a.ihex" << false << Writer::SectionsCcm
                                   << Source::BootFile << Writer::SectionsOap2 << Source::AppFile;
    QTest::newRow("3833 ota IHEX upper") << int(Qmx3833) << true << none << "a.IHEX" << true << Writer::SectionsCcm
                                         << Source::BootFile << Writer::SectionsOap2 << Source::AppFile;
    QTest::newRow("3830 ota hex") << int(Qmx3830) << true << sec << "a.hex" << false << Writer::SectionsCcm
                                  << Source::BootFile << Writer::None << Source::None;
    QTest::newRow("3836 ota") << int(Qmx3836) << true << none << "a.hex" << false << Writer::FlashWindowTable
                              << Source::BootFile << Writer::SegmentData << Source::AppHex4File;
    QTest::newRow("3800 ota") << int(Qmx3800) << true << none << "a.hex" << false << Writer::FlashWindowTable
                              << Source::BootFile << Writer::SegmentData << Source::AppHex4File;
    QTest::newRow("3802 ota") << int(Qmx3802) << true << none << "a.hex" << false << Writer::SegmentTable
                              << Source::BootFile << Writer::SegmentList << Source::AppWindowParts;
    QTest::newRow("3856 ota") << int(Qmx3856) << true << sec << "a.hex" << false << Writer::SegmentTable
                              << Source::BootFile << Writer::SegmentList << Source::AppWindowParts;
    QTest::newRow("3860 ota") << int(Qmx3860) << true << none << "a.hex" << false << Writer::SegmentTable
                              << Source::BootFile << Writer::SegmentList << Source::AppWindowParts;
    // Without OTA there is at most one step, and its source is the app instead of the boot file.
    // The second writer and source must both be None.
    QTest::newRow("3820 no ota sec_mic") << int(Qmx3820) << false << sec << "a.hex" << false << Writer::SectionsSecMic
                                         << Source::AppFile << Writer::None << Source::None;
    QTest::newRow("3822 no ota") << int(Qmx3822) << false << none << "a.hex" << false << Writer::SectionsFlash
                                 << Source::AppFile << Writer::None << Source::None;
    // The SEC_MIC key does not select a MIC writer on this chip, unlike the QMX3820 row with the
    // same key.
    QTest::newRow("3860 no ota sec_mic") << int(Qmx3860) << false << sec << "a.hex" << false
                                         << Writer::SectionsFlash100 << Source::AppFile << Writer::None << Source::None;
    QTest::newRow("3856 no ota") << int(Qmx3856) << false << crc << "a.hex" << false << Writer::SectionsBlockEnc
                                 << Source::AppFile << Writer::None << Source::None;
    // Without OTA the OAP flag does matter: an .ihex app goes to SectionsOap2 with it and to
    // SectionsCcm without it. A .hex app gets no writer even with the flag set, as the third of
    // these rows shows.
    QTest::newRow("3830 no ota oap") << int(Qmx3830) << false << sec << "a.ihex" << true << Writer::SectionsOap2
                                     << Source::AppFile << Writer::None << Source::None;
    QTest::newRow("3833 no ota app") << int(Qmx3833) << false << sec << "a.ihex" << false << Writer::SectionsCcm
                                     << Source::AppFile << Writer::None << Source::None;
    QTest::newRow("3830 no ota hex") << int(Qmx3830) << false << sec << "a.hex" << true << Writer::None
                                     << Source::None << Writer::None << Source::None;
    QTest::newRow("3810 no ota") << int(Qmx3810) << false << none << "a.hex" << false << Writer::FlashWindowTable
                                 << Source::AppFile << Writer::None << Source::None;
    QTest::newRow("3812 no ota") << int(Qmx3812) << false << none << "a.hex" << false << Writer::SegmentTable
                                 << Source::AppWindowParts << Writer::None << Source::None;
    // A chip number outside the known models must give an empty plan, not some default writer.
    QTest::newRow("unknown model") << 12 << false << none << "a.hex" << false << Writer::None << Source::None
                                   << Writer::None << Source::None;
}

void TestSections::plan()
{
    QFETCH(int, chip);
    QFETCH(bool, ota);
    QFETCH(int, key);
    QFETCH(QString, appPath);
    QFETCH(bool, oap);
    // appKind() reduces the path and the OAP flag to the one value the plan looks at, so this call
    // tests the extension rule and the plan table together.
    const SectionPlan p = Sections::plan(chip, ota, key, appKind(appPath, oap));
    QCOMPARE(p.first.writer, FETCHED(Writer, first));
    QCOMPARE(p.first.source, FETCHED(Source, firstSource));
    QCOMPARE(p.second.writer, FETCHED(Writer, second));
    QCOMPARE(p.second.source, FETCHED(Source, secondSource));
}

// The types column is the list of row types in the form; boot and app are names inside the
// temporary folder that inputCheck() creates. Here "gone.hex" names nothing and "folder" is a
// directory, which must not pass for a file.
void TestSections::inputCheck_data()
{
    QTest::addColumn<bool>("ota");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("app");
    QTest::addColumn<bool>("expected");

    // The ordinary form: one BOOT row and one APP row, with other types that must not disturb the
    // check.
    const QStringList form = {"BOOT", "APP", "RES", "--", "--", "RES", "--"};
    QTest::newRow("no ota, app only") << false << form << "" << "app.hex" << true;
    QTest::newRow("no ota, missing app") << false << form << "boot.hex" << "gone.hex" << false;
    QTest::newRow("no ota, app is a folder") << false << form << "" << "folder" << false;
    // APP and OAP both count as the app, so a form holding one of each has two apps and is refused
    // without OTA.
    QTest::newRow("no ota, two app rows") << false << QStringList{"BOOT", "APP", "OAP", "--", "--", "--", "--"}
                                          << "" << "app.hex" << false;
    QTest::newRow("ota, both files") << true << form << "boot.hex" << "app.hex" << true;
    QTest::newRow("ota, OAP row") << true << QStringList{"BOOT", "OAP", "XIP", "--", "--", "--", "--"}
                                  << "boot.hex" << "app.hex" << true;
    QTest::newRow("ota, missing boot") << true << form << "gone.hex" << "app.hex" << false;
    QTest::newRow("ota, boot is a folder") << true << form << "folder" << "app.hex" << false;
    // Lower-case "boot" is not the BOOT type, so OTA finds no boot row even though both files
    // exist.
    QTest::newRow("ota, type compared exactly") << true << QStringList{"boot", "APP", "--", "--", "--", "--", "--"}
                                                << "boot.hex" << "app.hex" << false;
}

void TestSections::inputCheck()
{
    QFETCH(bool, ota);
    QFETCH(QStringList, types);
    QFETCH(QString, boot);
    QFETCH(QString, app);
    QTemporaryDir dir;
    // Both files are left empty, so the accepted rows also show that existence is enough and the
    // contents are not examined.
    for (const char *name : {"boot.hex", "app.hex"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // An empty name stays empty. Passed through filePath() it would become the path of the
    // temporary folder, and the row would test a directory instead of a blank field.
    const auto at = [&](const QString &name) { return name.isEmpty() ? name : dir.filePath(name); };
    QCOMPARE(checkHexfInputs(ota, types, at(boot), at(app)), FETCHED(bool, expected));
}

// Most tables start with the part count, a table MIC or M, a run address and M. The entries
// follow, each with location, size, address and check word. Some layouts drop words: the EncIv and
// Flash100 rows have no check word, and segment tables have only the count as header. A flash
// count of -1 is what segment table and segment list rows expect.
void TestSections::writers_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<HexPackList>("parts");
    QTest::addColumn<SectionInputs>("in");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("flashCount");

    const auto noOta = [](int chip, EncKeyType key) { return inputs(chip, PackedMode::NoOta, key); };
    const auto ota = [](int chip, EncKeyType key) { return inputs(chip, PackedMode::SingleHasFct, key); };
    // Makes a change for with() that sets only the run address. The pointer is captured by value,
    // so the text must outlive the call; the string literals used here do.
    const auto run = [](const char *addr) { return [addr](SectionInputs &in) { in.runAddrText = QString::fromLatin1(addr); }; };

    // ---- QMX3820 family, plain ----
    {
        // A single part starts at the OTA base, 0x5000. The next row is the same table in tovra
        // mode, where only the base differs: 0x4000.
        const HexPackList l = {part("1FFF1838", 0x10)};
        const QString tail = le(0x10) + leAddr("1FFF1838") + crcWord(l[0]);
        QTest::newRow("ota one part crc") << Writer::SectionsOta << l << ota(Qmx3820, EncKeyType::CrcChk)
                                          << le(1) + M + leAddr("1FFF1838") + M + FILL + le(0x5000) + tail << 0 << 0;
        QTest::newRow("ota tovra") << Writer::SectionsOta << l << inputs(Qmx3820, PackedMode::Tovra, EncKeyType::CrcChk)
                                   << le(1) + M + leAddr("1FFF1838") + M + FILL + le(0x4000) + tail << 0 << 0;
    }
    {
        // Each part takes its size plus 8 bytes, with no rounding. From 0x5000 a 0x10-byte part
        // puts the next at 0x5018, and 0x20 bytes more put the third at 0x5040. The second part's
        // entry comes first but keeps the location its list position gave it.
        const HexPackList l = {part("1FFF0000", 0x10), part("1FFF1838", 0x20), part("1FFF4000", 0x8)};
        QTest::newRow("ota enc_iv upper-case kept in order")
            << Writer::SectionsOta << l << ota(Qmx3822, EncKeyType::EncIv)
            << le(3) + M + leAddr("1FFF1838") + M + FILL + le(0x5018) + le(0x20) + leAddr("1FFF1838") + le(0x5000) +
                   le(0x10) + leAddr("1FFF0000") + le(0x5040) + le(0x8) + leAddr("1FFF4000")
            << 0 << 0;
    }
    {
        // The common two-part shape: the run-address rule names a third part; the last one
        // stands in, with a warning.
        const HexPackList l = {part("1100A000", 0x10), part("1FFF4000", 0x20)};
        QTest::newRow("ota flash part and ram part")
            << Writer::SectionsOta << l << ota(Qmx3820, EncKeyType::None)
            << le(2) + M + leAddr("1FFF4000") + M + FILL + le(0x5000) + le(0x20) + leAddr("1FFF4000") + M +
                   leAddr("1100A000") + le(0x10) + leAddr("1100A000") + M
            << 1 << 1;
    }
    {
        // All four rows on this list expect 1FFF5000 in the header, whatever the run text is. The
        // run text only affects the order of the entries.
        const HexPackList l = {part("1FFF4000", 0x10), part("1FFF5000", 0x20), part("1FFF6000", 0x8)};
        const QString head = le(3) + M + leAddr("1FFF5000") + M + FILL;
        const QString a = le(0x10) + leAddr("1FFF4000") + M, b = le(0x20) + leAddr("1FFF5000") + M,
                      c = le(0x8) + leAddr("1FFF6000") + M;
        QTest::newRow("no ota FLA base") << Writer::SectionsFlash << l
                                         << with(noOta(Qmx3820, EncKeyType::None), run("1FFF4000"))
                                         << head + le(0x3000) + a + le(0x3018) + b + le(0x3040) + c << 0 << 0;
        // On QMX3822 with APP_ADDR set, that address replaces FLA_ADDR as the base, and the usual
        // steps of 0x18 and 0x28 are added to it.
        QTest::newRow("no ota APP_ADDR base")
            << Writer::SectionsFlash << l
            << with(noOta(Qmx3822, EncKeyType::None), [](SectionInputs &in) { in.appAddrText = "11005000"; })
            << head + le(0x11005000) + a + le(0x11005018) + b + le(0x11005040) + c << 0 << 0;
        // The run part's entry goes first; every part keeps the offset of its data, which
        // the generator writes in file order.
        QTest::newRow("no ota run part first, file offsets")
            << Writer::SectionsFlash << l << with(noOta(Qmx3820, EncKeyType::None), run("1FFF6000"))
            << head + le(0x3040) + c + le(0x3018) + b + le(0x3000) + a << 0 << 0;
        // The run text differs from the part's address only in letter case, so it matches no part
        // and the entries stay in list order.
        QTest::newRow("no ota run text compared as typed")
            << Writer::SectionsFlash << l << with(noOta(Qmx3820, EncKeyType::None), run("1fff6000"))
            << head + le(0x3000) + a + le(0x3018) + b + le(0x3040) + c << 0 << 0;
    }
    {
        // Without OTA a part in the 11xxxxxx window is located by its offset in that window:
        // 1100A000 gives 0xA000, not the full address that the OTA table uses. It takes no room,
        // so the RAM parts run from 0x3000 to 0x3000 + 0x20 + 8 = 0x3028.
        const HexPackList l = {part("1100A000", 0x10), part("1FFF4000", 0x20), part("1FFF5000", 0x8)};
        QTest::newRow("no ota flash window part crc")
            << Writer::SectionsFlash << l << noOta(Qmx3820, EncKeyType::CrcChk)
            << le(3) + M + leAddr("1FFF5000") + M + FILL + le(0xA000) + le(0x10) + leAddr("1100A000") + crcWord(l[0]) +
                   le(0x3000) + le(0x20) + leAddr("1FFF4000") + crcWord(l[1]) + le(0x3028) + le(0x8) +
                   leAddr("1FFF5000") + crcWord(l[2])
            << 0 << 0;
    }
    {
        // In this writer the flash window is the 10xxxxxx one, so 10008000 becomes 0x8000. The
        // 1100A000 part is placed like a RAM part: 0x9000 + 0x20 + 8 = 0x9028. APP_ADDR is set to
        // show that it is ignored, and even with the SEC_MIC key the entries carry no check word.
        const HexPackList l = {part("10008000", 0x10), part("1FFF0000", 0x20), part("1100A000", 0x8)};
        QTest::newRow("qmx3860 window, jump table, 110 part from FLA")
            << Writer::SectionsFlash100 << l
            << with(noOta(Qmx3860, EncKeyType::SecMic), [](SectionInputs &in) {
                   in.flaAddrText = "9000";
                   in.appAddrText = "5000";
               })
            << le(3) + M + leAddr("1100A000") + M + FILL + le(0x8000) + le(0x10) + leAddr("10008000") + le(0x9000) +
                   le(0x20) + leAddr("1FFF0000") + le(0x9028) + le(0x8) + leAddr("1100A000")
            << 1 << 0;
    }
    // ---- segment tables ----
    {
        // The list is first reordered to 1fff0800, 20008000, 1fff4000, and locations follow that
        // order: 0xA000, 0xA028, 0xA038. Then the first two entries change places in the table
        // without changing location.
        const HexPackList l = {part("1fff4000", 0x10), part("1fff0800", 0x20), part("20008000", 0x8)};
        QTest::newRow("segment table ota")
            << Writer::SegmentTable << l << ota(Qmx3802, EncKeyType::None)
            << le(3) + le(0xA028) + le(0x8) + leAddr("20008000") + le(0xA000) + le(0x20) + leAddr("1fff0800") +
                   le(0xA038) + le(0x10) + leAddr("1fff4000")
            << 0 << -1;
    }
    {
        const HexPackList l = {part("1FFE0000", 0x10), part("1FFE1000", 0x20)};
        // Here the run part is moved before locations are given out, so it gets the base 0x5000
        // and the other part follows at 0x5028. SectionsFlash does the opposite and keeps the
        // file-order locations.
        QTest::newRow("segment table no ota")
            << Writer::SegmentTable << l
            << with(noOta(Qmx3812, EncKeyType::None), [](SectionInputs &in) {
                   in.runAddrText = "1FFE1000";
                   in.flaAddrText = "5000";
               })
            << le(2) + le(0x5000) + le(0x20) + leAddr("1FFE1000") + le(0x5028) + le(0x10) + leAddr("1FFE0000") << 0
            << -1;
        // The header is the count, 1 for a dual mode, and two zeros. Locations count from 0, so
        // the second part is at 0x10 + 8 = 0x18. The check word is a CRC although the key type is
        // SEC_MIC.
        QTest::newRow("segment list dual")
            << Writer::SegmentList << l << inputs(Qmx3856, PackedMode::DualNoFct, EncKeyType::SecMic)
            << le(2) + le(1) + le(0) + le(0) + le(0) + leAddr("1FFE0000") + le(0x10) + crcWord(l[0]) + le(0x18) +
                   leAddr("1FFE1000") + le(0x20) + crcWord(l[1])
            << 0 << -1;
    }
    {
        const HexPackList l = {part("00040000", 0x100), part("1FFF0000", 0x10)};
        QTest::newRow("flash window table, high part first")
            << Writer::FlashWindowTable << l << noOta(Qmx3836, EncKeyType::None)
            << le(2) + M + le(0x40000) + M + le(0x40000) + le(0x100) + le(0x40000) + M + le(0x3000) + le(0x10) +
                   leAddr("1FFF0000") + M
            << 0 << 0;
        // The flash part is located at its own address and the RAM part starts at 0, so the flash
        // part takes no room. The second header word is 0 for a single mode, and the CRC is
        // written even with no key type.
        QTest::newRow("segment data") << Writer::SegmentData << l << inputs(Qmx3835, PackedMode::SingleNoFct, EncKeyType::None)
                                      << le(2) + le(0) + le(0) + le(0) + le(0x40000) + le(0x40000) + le(0x100) +
                                             crcWord(l[0]) + le(0) + leAddr("1FFF0000") + le(0x10) + crcWord(l[1])
                                      << 0 << 0;
    }
    {
        // Without OTP the OTP-window part has no entry, but its room stays counted.
        const HexPackList l = {part("00020000", 0x10), part("00040000", 0x100), part("1FFF0000", 0x10)};
        QTest::newRow("flash window table drops the OTP part")
            << Writer::FlashWindowTable << l << noOta(Qmx3836, EncKeyType::None)
            << le(2) + M + le(0x40000) + M + le(0x40000) + le(0x100) + le(0x40000) + M + le(0x3000) + le(0x10) +
                   leAddr("1FFF0000") + M
            << 0 << 0;
    }
    {
        const auto otp = [](SectionInputs &in) { in.otpSelected = true; };
        // The OTP part is located at its own address, yet its room still counts: 0x3000 + 0x10 + 8
        // = 0x3018 for the middle part, then 0x3040 for the RAM part. The header names the middle
        // part as the run address.
        const HexPackList mid = {part("00020000", 0x10), part("00028000", 0x20), part("1FFF0000", 0x8)};
        QTest::newRow("flash window table otp, middle part runs")
            << Writer::FlashWindowTable << mid << with(noOta(Qmx3810, EncKeyType::None), otp)
            << le(3) + M + le(0x28000) + M + le(0x20000) + le(0x10) + le(0x20000) + M + le(0x3018) + le(0x20) +
                   le(0x28000) + M + le(0x3040) + le(0x8) + leAddr("1FFF0000") + M
            << 0 << 1;
        // With two OTP parts the run word is the lower address, 0x20800, although that part is
        // second in the list. Both keep their own addresses, and their combined room of 0x30 puts
        // the RAM part at 0x3030.
        const HexPackList low = {part("00021000", 0x10), part("00020800", 0x10), part("1FFF0000", 0x8)};
        QTest::newRow("flash window table otp, lowest OTP part")
            << Writer::FlashWindowTable << low << with(noOta(Qmx3810, EncKeyType::None), otp)
            << le(3) + M + le(0x20800) + M + le(0x21000) + le(0x10) + le(0x21000) + M + le(0x20800) + le(0x10) +
                   le(0x20800) + M + le(0x3030) + le(0x8) + leAddr("1FFF0000") + M
            << 0 << 2;
        // The run word stops at 0x21FFF while the part's own entry keeps the true address 0x22000.
        const HexPackList high = {part("00022000", 0x10), part("1FFF0000", 0x8)};
        QTest::newRow("flash window table otp, OTP part above the limit")
            << Writer::FlashWindowTable << high << with(noOta(Qmx3810, EncKeyType::None), otp)
            << le(2) + M + le(0x21FFF) + M + le(0x22000) + le(0x10) + le(0x22000) + M + le(0x3018) + le(0x8) +
                   leAddr("1FFF0000") + M
            << 0 << 1;
    }

    // ---- QMX3830 family ----
    {
        const HexPackList l = {part("1FFF4000", 0x10), part("1FFF5000", 0x8)};
        QTest::newRow("ccm marker")
            << Writer::SectionsCcm << l << noOta(Qmx3830, EncKeyType::None)
            << le(2) + M + leAddr("1FFF4000") + M + le(0x3000) + le(0x10) + leAddr("1FFF4000") + M + le(0x3018) +
                   le(0x8) + leAddr("1FFF5000") + M
            << 0 << 0;
        // The OAP2 text is the fixed marker, then only size and check word for each part. The
        // marker is in lower case, as the writer emits it.
        QTest::newRow("oap2 marker") << Writer::SectionsOap2 << l << noOta(Qmx3833, EncKeyType::None)
                                     << "4f415032" + le(0x10) + M + le(0x8) + M << 0 << 2;
    }
    {
        // The expected CRC is a literal here, not a crcWord() result, so these two rows hold even
        // if the helper and the writer were to share a mistake.
        const HexPackList l = {HexPackPtr::create(HexPack::fromBytes("1FFF4000", "1234"))};
        QTest::newRow("ccm crc of 31 32 33 34")
            << Writer::SectionsCcm << l << noOta(Qmx3830, EncKeyType::CrcChk)
            << le(1) + M + leAddr("1FFF4000") + M + le(0x3000) + le(4) + leAddr("1FFF4000") + "BA140000" << 0 << 0;
        QTest::newRow("oap2 crc") << Writer::SectionsOap2 << l << noOta(Qmx3830, EncKeyType::CrcChk)
                                  << "4f415032" + le(4) + "BA140000" << 0 << 1;
    }
    {
        // From OTP, no flag: resident parts keep their address, the table still carries its MIC.
        const HexPackList l = {part("1FFF8100", 0x10), part("1FFF4000", 0x20)};
        const QString table = leAddr("1FFF8100") + le(0x10) + leAddr("1FFF8100") + M + le(0x3018) + le(0x20) +
                              leAddr("1FFF4000") + M;
        QTest::newRow("ccm sec_mic otp no flag")
            << Writer::SectionsCcm << l
            << with(noOta(Qmx3830, EncKeyType::SecMic), [](SectionInputs &in) { in.otpSelected = true; })
            << le(2) + secMicTag(bytesOf(table)) + leAddr("1FFF8100") + M + table << 0 << 0;
        QTest::newRow("oap2 otp crc resident")
            << Writer::SectionsOap2 << HexPackList{l[0]}
            << with(noOta(Qmx3830, EncKeyType::CrcChk), [](SectionInputs &in) { in.otpSelected = true; })
            << "4f415032" + leAddr("1FFF8100") + le(0x10) + crcWord(l[0]) << 0 << 0;
    }
    {
        // With partFlag1 the RAM part's size word gets bit 31, so 0x20 becomes 0x80000020, and
        // both parts carry a tag. The table MIC is computed over entries that already contain
        // those tags, so the tags must be ready first. The flash part's size word stays plain.
        const HexPackList l = {part("11004000", 0x10, 3), part("1FFF4000", 0x20, 4)};
        const QString f1 = leAddr("11004000") + le(0x10) + leAddr("11004000") + secMicTag(l[0]->bytes()) +
                           le(0x3000) + le(0x80000020) + leAddr("1FFF4000") + secMicTag(l[1]->bytes());
        QTest::newRow("ccm sec_mic image security")
            << Writer::SectionsCcm << l
            << with(noOta(Qmx3830, EncKeyType::SecMic), [](SectionInputs &in) { in.partFlag1 = true; })
            << le(2) + secMicTag(bytesOf(f1)) + le(0x1FFFC000) + M + f1 << 0 << 0;
        // With partFlag0 the size word gets bit 30 instead, and only the RAM part is tagged; the
        // flash part keeps M. CHIP_ID also switches nonce and associated byte, for part tag and
        // table MIC alike.
        const QString f0 = leAddr("11004000") + le(0x10) + leAddr("11004000") + M + le(0x3000) + le(0x40000020) +
                           leAddr("1FFF4000") + chipIdTag(l[1]->bytes());
        QTest::newRow("ccm chip_id authentication")
            << Writer::SectionsCcm << l
            << with(noOta(Qmx3833, EncKeyType::ChipId), [](SectionInputs &in) { in.partFlag0 = true; })
            << le(2) + chipIdTag(bytesOf(f0)) + le(0x1FFFC000) + M + f0 << 0 << 0;
        // OAP2: every part's room counts, the trial table's locations go below FLA_ADDR (two's
        // complement), and the descriptors carry no location or address.
        const QString trial = leAddr("11004000") + le(0x10) + leAddr("11004000") + M + le(0xFFFFFFD8) +
                              le(0x40000020) + leAddr("1FFF4000") + secMicTag(l[1]->bytes());
        QTest::newRow("oap2 sec_mic authentication")
            << Writer::SectionsOap2 << l << with(noOta(Qmx3830, EncKeyType::SecMic), [](SectionInputs &in) {
                   in.partFlag0 = true;
                   in.flaAddrText = "0";
               })
            << "4f415032" + secMicTag(bytesOf(trial)) + le(0x10) + M + le(0x40000020) + secMicTag(l[1]->bytes()) << 0
            << 2;
    }
    {
        const HexPackList l = {part("1FFF4000", 0x10), part("1FFF5000", 0x20), part("1FFF6000", 0x8)};
        // The MIC is taken over the entries after the run part has moved to the front. Hashing
        // them in file order would give another tag. The header still names the first part of the
        // file.
        const QString table = le(0x3040) + le(0x8) + leAddr("1FFF6000") + M + le(0x3018) + le(0x20) +
                              leAddr("1FFF5000") + M + le(0x3000) + le(0x10) + leAddr("1FFF4000") + M;
        QTest::newRow("ccm run part first, file offsets, MIC as emitted")
            << Writer::SectionsCcm << l << with(noOta(Qmx3830, EncKeyType::SecMic), run("1FFF6000"))
            << le(3) + secMicTag(bytesOf(table)) + leAddr("1FFF4000") + M + table << 0 << 0;
    }

    // ---- SEC_MIC of the QMX3820 family ----
    {
        // The MIC starts at the first entry: neither the header nor FILL is part of the message.
        const HexPackList l = {part("1FFF4000", 0x10)};
        const QString table = le(0x3000) + le(0x10) + leAddr("1FFF4000") + M;
        QTest::newRow("sec_mic one part no flag")
            << Writer::SectionsSecMic << l << noOta(Qmx3820, EncKeyType::SecMic)
            << le(1) + blockTag(kSecKey, bytesOf(table)) + leAddr("1FFF4000") + M + FILL + table << 0 << 0;
    }
    {
        // Locations follow the reordered list: 1fff0000 at 0x5000, 1fff1838 at 0x5028, 1fff4000 at
        // 0x5038. The entry of 1fff1838 is then put first, and the MIC covers that final order.
        const HexPackList l = {part("1fff4000", 0x10), part("1fff0000", 0x20), part("1fff1838", 0x8)};
        const QString table = le(0x5028) + le(0x8) + leAddr("1fff1838") + M + le(0x5000) + le(0x20) +
                              leAddr("1fff0000") + M + le(0x5038) + le(0x10) + leAddr("1fff4000") + M;
        QTest::newRow("sec_mic ota reorder")
            << Writer::SectionsSecMic << l << ota(Qmx3820, EncKeyType::SecMic)
            << le(3) + blockTag(kSecKey, bytesOf(table)) + leAddr("1fff1838") + M + FILL + table << 0 << 0;
    }
    {
        // The boot table follows the generator's own ordering passes, whose third one
        // the write-sequence generator has and the merge generator has not.
        const HexPackList l = {part("1fff0000", 0x10), part("1fff1838", 0x20), part("1fff9000", 0x8),
                               part("1fff4800", 0x4)};
        // The third pass brings 1fff4800 ahead of 1fff9000. Its 4 bytes at 0x5040 push the other
        // part to 0x504C; without the pass, 1fff9000 stays at 0x5040 and 1fff4800 lands at 0x5050.
        const QString moved = le(0x5018) + le(0x20) + leAddr("1fff1838") + M + le(0x5000) + le(0x10) +
                              leAddr("1fff0000") + M + le(0x5040) + le(0x4) + leAddr("1fff4800") + M + le(0x504C) +
                              le(0x8) + leAddr("1fff9000") + M;
        QTest::newRow("sec_mic ota, the generator's third pass")
            << Writer::SectionsSecMic << l
            << with(ota(Qmx3820, EncKeyType::SecMic), [](SectionInputs &in) { in.bootThirdPassAddress = "1fff4800"; })
            << le(4) + blockTag(kSecKey, bytesOf(moved)) + leAddr("1fff1838") + M + FILL + moved << 0 << 0;
        const QString kept = le(0x5018) + le(0x20) + leAddr("1fff1838") + M + le(0x5000) + le(0x10) +
                             leAddr("1fff0000") + M + le(0x5040) + le(0x8) + leAddr("1fff9000") + M + le(0x5050) +
                             le(0x4) + leAddr("1fff4800") + M;
        QTest::newRow("sec_mic ota, no third pass")
            << Writer::SectionsSecMic << l << ota(Qmx3820, EncKeyType::SecMic)
            << le(4) + blockTag(kSecKey, bytesOf(kept)) + leAddr("1fff1838") + M + FILL + kept << 0 << 0;
        const HexPackList one = {part("1FFF4000", 0x10)};
        const QString table = le(0x11005000) + le(0x10) + leAddr("1FFF4000") + M;
        QTest::newRow("sec_mic no ota APP_ADDR base")
            << Writer::SectionsSecMic << one
            << with(noOta(Qmx3822, EncKeyType::SecMic), [](SectionInputs &in) { in.appAddrText = "11005000"; })
            << le(1) + blockTag(kSecKey, bytesOf(table)) + leAddr("1FFF4000") + M + FILL + table << 0 << 0;
    }
    {
        // Both parts are 0x10 bytes long, so their seeds differ to give them different tags. The
        // flash part appears as window offset 0x5000, and only the RAM part's size word has bit
        // 31.
        const HexPackList l = {part("11005000", 0x10, 5), part("1FFF1838", 0x10, 6)};
        const QString table = le(0x5000) + le(0x10) + leAddr("11005000") + blockTag(kSecKey, l[0]->bytes()) +
                              le(0x3000) + le(0x80000010) + leAddr("1FFF1838") + blockTag(kSecKey, l[1]->bytes());
        QTest::newRow("sec_mic image security")
            << Writer::SectionsSecMic << l
            << with(noOta(Qmx3822, EncKeyType::SecMic), [](SectionInputs &in) { in.partFlag1 = true; })
            << le(2) + blockTag(kSecKey, bytesOf(table)) + leAddr("1FFF1838") + M + FILL + table << 1 << 0;
        // The RAM part would follow the flash part at 0x5018, but flash room is taken off again,
        // leaving 0x5000. Unlike the CCM writer, this one sets bit 30 and writes a tag for the
        // flash part too.
        const QString authOta = le(0x5018 - 0x18) + le(0x40000010) + leAddr("1FFF1838") +
                                blockTag(kSecKey, l[1]->bytes()) + le(0x5000) + le(0x40000010) + leAddr("11005000") +
                                blockTag(kSecKey, l[0]->bytes());
        QTest::newRow("sec_mic ota authentication on qmx3820")
            << Writer::SectionsSecMic << l
            << with(ota(Qmx3820, EncKeyType::SecMic), [](SectionInputs &in) { in.partFlag0 = true; })
            << le(2) + blockTag(kSecKey, bytesOf(authOta)) + leAddr("1FFF1838") + M + FILL + authOta << 1 << 1;
    }
    {
        // The run part moves to the front with its location 0x3018 unchanged, and the MIC is
        // computed over the entries in that order.
        const HexPackList l = {part("1FFF4000", 0x10), part("1FFF1838", 0x20)};
        const QString table =
            le(0x3018) + le(0x20) + leAddr("1FFF1838") + M + le(0x3000) + le(0x10) + leAddr("1FFF4000") + M;
        QTest::newRow("sec_mic no ota run part first, MIC as emitted")
            << Writer::SectionsSecMic << l << with(noOta(Qmx3820, EncKeyType::SecMic), run("1FFF1838"))
            << le(2) + blockTag(kSecKey, bytesOf(table)) + leAddr("1FFF1838") + M + FILL + table << 0 << 0;
    }

    // ---- QMX3856 ----
    {
        // The QMX3856 table has the same four header words as the QMX3820 one but no FILL, so
        // entries follow at once.
        const HexPackList l = {part("1FFF4000", 0x100)};
        QTest::newRow("block enc marker")
            << Writer::SectionsBlockEnc << l << with(noOta(Qmx3856, EncKeyType::None), run("1FFF4000"))
            << le(1) + M + leAddr("1FFF4000") + M + le(0x3000) + le(0x100) + leAddr("1FFF4000") + M << 0 << 0;
        QTest::newRow("block enc enc_iv") << Writer::SectionsBlockEnc << l << noOta(Qmx3856, EncKeyType::EncIv)
                                          << le(1) + M + leAddr("1FFF4000") + M + le(0x3000) + le(0x100) +
                                                 leAddr("1FFF4000")
                                          << 0 << 0;
    }
    {
        // The flash part comes after the RAM part here, and its room is still subtracted: 0x3000 -
        // 0x18 = 0x2FE8. The flash part is located by its full address, where SectionsSecMic would
        // write the window offset.
        const HexPackList l = {part("1FFF4000", 0x10, 7), part("11005000", 0x10, 8)};
        const QString table = le(0x2FE8) + le(0x80000010) + leAddr("1FFF4000") + blockTag(kSecKey, l[0]->bytes()) +
                              leAddr("11005000") + le(0x10) + leAddr("11005000") + blockTag(kSecKey, l[1]->bytes());
        QTest::newRow("block enc sec_mic image security")
            << Writer::SectionsBlockEnc << l
            << with(noOta(Qmx3856, EncKeyType::SecMic), [](SectionInputs &in) { in.partFlag1 = true; })
            << le(2) + blockTag(kSecKey, bytesOf(table)) + leAddr("11005000") + M + table << 1 << 0;
    }
    {
        // The OTP-resident part keeps its own address and is named in the header, while its 0x18
        // bytes still move the next part to 0x3018. Without SEC_MIC the table MIC word is M.
        const HexPackList l = {part("1FFF8100", 0x10), part("1FFF4000", 0x20)};
        QTest::newRow("block enc otp crc")
            << Writer::SectionsBlockEnc << l
            << with(noOta(Qmx3856, EncKeyType::CrcChk), [](SectionInputs &in) { in.otpSelected = true; })
            << le(2) + M + leAddr("1FFF8100") + M + leAddr("1FFF8100") + le(0x10) + leAddr("1FFF8100") +
                   crcWord(l[0]) + le(0x3018) + le(0x20) + leAddr("1FFF4000") + crcWord(l[1])
            << 0 << 0;
    }
    {
        const HexPackList l = {part("1FFF4000", 0x10), part("1FFF5000", 0x20), part("1FFF6000", 0x8)};
        const QString table = le(0x3040) + le(0x8) + leAddr("1FFF6000") + M + le(0x3018) + le(0x20) +
                              leAddr("1FFF5000") + M + le(0x3000) + le(0x10) + leAddr("1FFF4000") + M;
        QTest::newRow("block enc run part first, MIC as emitted")
            << Writer::SectionsBlockEnc << l << with(noOta(Qmx3856, EncKeyType::SecMic), run("1FFF6000"))
            << le(3) + blockTag(kSecKey, bytesOf(table)) + leAddr("1FFF5000") + M + table << 0 << 0;
    }

    // ---- 16 KB-block tables ----
    {
        // The first part is exactly 16 KB and takes 0x4000 + 8 bytes, so the second starts at
        // 0x4008. A size at the block boundary adds no extra padding.
        const HexPackList l = {part("1FFF4000", 0x4000), part("1FFF8000", 0x100)};
        QTest::newRow("hex16 dual crc")
            << Writer::SectionsHex16 << l << inputs(Qmx3820, PackedMode::DualNoFct, EncKeyType::CrcChk)
            << le(2) + le(1) + le(0) + le(0) + le(0) + leAddr("1FFF4000") + le(0x4000) + crcWord(l[0]) + le(0x4008) +
                   leAddr("1FFF8000") + le(0x100) + crcWord(l[1])
            << 0 << 0;
    }
    {
        // The flash part is located at its own address and the RAM part starts at 0. Each part has
        // its own tag under the OTA key, and this layout has no table MIC.
        const HexPackList l = {part("11005000", 0x10, 9), part("1FFF4000", 0x20, 10)};
        QTest::newRow("hex16 sec_mic under the OTA key")
            << Writer::SectionsHex16 << l << inputs(Qmx3822, PackedMode::SingleNoFct, EncKeyType::SecMic)
            << le(2) + le(0) + le(0) + le(0) + leAddr("11005000") + leAddr("11005000") + le(0x10) +
                   blockTag(kOtaKey, l[0]->bytes()) + le(0) + leAddr("1FFF4000") + le(0x20) +
                   blockTag(kOtaKey, l[1]->bytes())
            << 0 << 0;
    }
}

void TestSections::writers()
{
    QFETCH(Writer, writer);
    QFETCH(HexPackList, parts);
    QFETCH(SectionInputs, in);
    // The parts variable is a local copy, so a reordering inside build() does not reach the row's
    // data. Success is checked first so that a refusal prints its reason instead of a long text
    // difference.
    const SectionResult r = build(writer, parts, in);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.text, FETCHED(QString, expected));
    QCOMPARE(r.warnings.size(), FETCHED(int, warnings));
    QCOMPARE(r.flashPartCount, FETCHED(int, flashCount));
}

// The order column holds the addresses expected in the caller's list after build(), which is a
// separate matter from the order of entries in the table.
void TestSections::reorderedLists_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<HexPackList>("parts");
    QTest::addColumn<SectionInputs>("in");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("ota passes, lower case")
        << Writer::SectionsOta
        << HexPackList{part("1fff4000", 8), part("1fff1838", 8), part("20000000", 8), part("1fff0000", 8)}
        << inputs(Qmx3820, PackedMode::DualHasFct, EncKeyType::None)
        << QStringList{"1fff0000", "1fff1838", "1fff4000", "20000000"};
    // A pass that looks at position 1 must cope with a list that has only position 0 and leave it
    // alone.
    QTest::newRow("ota passes, one part that names position 1")
        << Writer::SectionsOta << HexPackList{part("1fff1838", 8)}
        << inputs(Qmx3820, PackedMode::DualHasFct, EncKeyType::None) << QStringList{"1fff1838"};
    QTest::newRow("segment table passes")
        << Writer::SegmentTable << HexPackList{part("1fff4000", 8), part("1fff0800", 8), part("20008000", 8)}
        << inputs(Qmx3860, PackedMode::SlbOta, EncKeyType::None)
        << QStringList{"1fff0800", "20008000", "1fff4000"};
    // SectionsSecMic orders its table under OTA as well, but works on its own order and must hand
    // the caller's list back unchanged.
    QTest::newRow("path writers leave the list")
        << Writer::SectionsSecMic << HexPackList{part("1fff4000", 8), part("1fff0000", 8)}
        << inputs(Qmx3820, PackedMode::DualHasFct, EncKeyType::SecMic) << QStringList{"1fff4000", "1fff0000"};
}

void TestSections::reorderedLists()
{
    QFETCH(Writer, writer);
    QFETCH(HexPackList, parts);
    QFETCH(SectionInputs, in);
    QVERIFY(build(writer, parts, in).ok);
    // The local list has the same name as the column, so QFETCH could not be used for the expected
    // value; FETCHED reads the column without declaring a variable.
    QStringList order;
    for (const HexPackPtr &p : parts)
        order << p->getAddr();
    QCOMPARE(order, FETCHED(QStringList, order));
}

// The error column is a piece of the message, not the whole of it, so wording may change as long
// as the named cause remains.
void TestSections::refusals_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<HexPackList>("parts");
    QTest::addColumn<SectionInputs>("in");
    QTest::addColumn<QString>("error");

    const SectionInputs noOta = inputs(Qmx3820, PackedMode::NoOta, EncKeyType::SecMic);
    for (Writer w : {Writer::SectionsOta, Writer::SectionsFlash, Writer::SectionsFlash100, Writer::SectionsCcm,
                     Writer::SectionsSecMic, Writer::SectionsBlockEnc, Writer::FlashWindowTable})
        QTest::newRow(qPrintable("empty " + writerName(w))) << w << HexPackList{} << noOta << "no parts";
    // The list is not empty, but its only part is dropped when OTP is not selected, so the table
    // would have no entries.
    QTest::newRow("flash window table, only OTP parts without OTP")
        << Writer::FlashWindowTable << HexPackList{part("00020000", 8)} << noOta << "no parts";

    // A part outside the window before a window part: its offset would go below zero.
    const HexPackList before = {part("1FFF4000", 0x10), part("11004000", 0x10)};
    // A zero base leaves nothing to subtract the flash room from: one 0x10-byte part already gives
    // -0x18.
    const SectionInputs zeroBase = with(inputs(Qmx3820, PackedMode::NoOta, EncKeyType::None),
                                        [](SectionInputs &in) { in.flaAddrText = "0"; });
    QTest::newRow("negative offset flash") << Writer::SectionsFlash << before << zeroBase << "below zero";
    QTest::newRow("negative offset hex16") << Writer::SectionsHex16 << before << zeroBase << "below zero";
    // The OTA base is fixed at 0x5000, so a zero FLA_ADDR would not help. The first part is made
    // 0x6000 bytes long so that its room exceeds the base.
    QTest::newRow("negative offset ota") << Writer::SectionsOta
                                         << HexPackList{part("1FFF4000", 0x6000), part("11004000", 0x10)}
                                         << inputs(Qmx3820, PackedMode::SingleNoFct, EncKeyType::None) << "below zero";
    QTest::newRow("negative offset segment data")
        << Writer::SegmentData << HexPackList{part("1FFF0000", 0x10), part("00040000", 0x10)} << zeroBase
        << "below zero";

    // Addresses step by 0x100 and each part is 4 bytes, so nothing overlaps. With 34 parts the
    // list is exactly one past the limit of 33.
    HexPackList many;
    for (int i = 0; i < 34; ++i)
        many.append(part(QByteArray::number(0x1FFE0000 + 0x100 * i, 16).constData(), 4));
    QTest::newRow("34 parts sec_mic") << Writer::SectionsSecMic << many << noOta << "33 entries";
    // The plain tables too: the generator writes every part, so each must have its entry.
    QTest::newRow("34 parts flash") << Writer::SectionsFlash << many
                                    << inputs(Qmx3820, PackedMode::NoOta, EncKeyType::None) << "33 entries";
    QTest::newRow("34 parts flash 100") << Writer::SectionsFlash100 << many
                                        << inputs(Qmx3860, PackedMode::NoOta, EncKeyType::None) << "33 entries";
    QTest::newRow("34 parts ota") << Writer::SectionsOta << many
                                  << inputs(Qmx3820, PackedMode::SingleNoFct, EncKeyType::None) << "33 entries";
    // On QMX3856 the limit comes with the MIC; manyPartsWhereTheTableHasRoom() shows 40 parts
    // accepted under CRC.
    QTest::newRow("34 parts block enc sec_mic") << Writer::SectionsBlockEnc << many
                                                << inputs(Qmx3856, PackedMode::NoOta, EncKeyType::SecMic)
                                                << "33 entries";

    const HexPackList one = {part("1FFF4000", 0x10)};
    QTest::newRow("sec_mic without pack key")
        << Writer::SectionsSecMic << one << with(noOta, [](SectionInputs &in) { in.keys.secKey.reset(); })
        << "g_sec_key";
    QTest::newRow("sec_mic without IV")
        << Writer::SectionsSecMic << one << with(noOta, [](SectionInputs &in) { in.keys.ivFieldText.clear(); })
        << "IV";
    // The pack key is still present here. The refusal shows that the OTA table does not fall back
    // to it.
    QTest::newRow("hex16 without OTA key")
        << Writer::SectionsHex16 << one
        << with(inputs(Qmx3820, PackedMode::DualNoFct, EncKeyType::SecMic),
                [](SectionInputs &in) { in.keys.otaSecKey.reset(); })
        << "g_ota_sec_key";
    QTest::newRow("ccm chip_id without pack IV")
        << Writer::SectionsCcm << one
        << with(inputs(Qmx3830, PackedMode::NoOta, EncKeyType::ChipId), [](SectionInputs &in) { in.keys.secIv.reset(); })
        << "iv";
    // Rebuilds the settings with an empty nonce text and otherwise the same values as inputs(), so
    // the nonce is the only thing missing.
    QTest::newRow("ccm sec_mic without nonce setting")
        << Writer::SectionsCcm << one << with(inputs(Qmx3833, PackedMode::NoOta, EncKeyType::SecMic), [](SectionInputs &in) {
               in.keys.settings = KeySettings::fromValues("TestKeyText16chr", QString(), kAadSecMic, kAadChipId,
                                                          kVariant, IvWalk{});
           })
        << "ccm_nonce_text";
}

void TestSections::refusals()
{
    QFETCH(Writer, writer);
    QFETCH(HexPackList, parts);
    QFETCH(SectionInputs, in);
    QFETCH(QString, error);
    const SectionResult r = build(writer, parts, in);
    QVERIFY(!r.ok);
    // A refused build must leave no partial table behind, so a caller cannot write one by mistake.
    QVERIFY(r.text.isEmpty());
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
}

void TestSections::manyPartsWhereTheTableHasRoom()
{
    HexPackList many;
    for (int i = 0; i < 40; ++i)
        many.append(part(QByteArray::number(0x1FFE0000 + 0x100 * i, 16).constData(), 4, i));
    // Without a MIC the QMX3856 table lists every part.
    const SectionResult blockEnc = build(Writer::SectionsBlockEnc, many, inputs(Qmx3856, PackedMode::NoOta, EncKeyType::CrcChk));
    QVERIFY(blockEnc.ok);
    // Four header words and four words per part, eight digits each: 8 * (4 + 160) = 1312.
    QCOMPARE(blockEnc.text.size(), 8 * (4 + 40 * 4));
    // The CCM table's MIC covers the first 33 entries and zeros for the rest.
    const SectionResult ccm = build(Writer::SectionsCcm, many, inputs(Qmx3830, PackedMode::NoOta, EncKeyType::ChipId));
    QVERIFY(ccm.ok);
    // Skips the four header words, 32 digits. Each entry is also 32 digits, or 16 bytes.
    const QString entries = ccm.text.mid(32);
    QCOMPARE(entries.size(), 40 * 32);
    QByteArray mac = bytesOf(entries.left(33 * 32));
    // Seven entries lie beyond the 33rd, so 112 zero bytes bring the message back to 640 bytes,
    // the full length of 40 entries. The MIC itself is the second header word, digits 8 to 15.
    mac.append(QByteArray(7 * 16, '\0'));
    QCOMPARE(ccm.text.mid(8, 8), chipIdTag(mac));
}

// Compares two builds with each other instead of with fixed words, once without OTA and once in a
// dual mode. On QMX3820 the same flag does change the table, as the authentication row in
// writers_data() shows.
void TestSections::authFlagOnQmx3822ActsAsNoFlag()
{
    const HexPackList l = {part("11005000", 0x10), part("1FFF4000", 0x20)};
    for (PackedMode mode : {PackedMode::NoOta, PackedMode::DualNoFct}) {
        SectionInputs plain = inputs(Qmx3822, mode, EncKeyType::SecMic);
        SectionInputs auth = plain;
        auth.partFlag0 = true;
        // Each build gets its own list, so a reordering by the first cannot affect the second.
        HexPackList a = l, b = l;
        QCOMPARE(build(Writer::SectionsSecMic, a, auth).text, build(Writer::SectionsSecMic, b, plain).text);
    }
}

// These tests need no event loop, so no application object is created. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestSections)
#include "test_sections.moc"
