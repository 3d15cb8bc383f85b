// Security key files: each family's files from a fixture key pack line (read by the pack
// reader itself), with the MICs and derived keys computed here with OpenSSL's AES-ECB;
// the byte-order readings pinned with literal bytes; refusals; files written owner-only,
// whole or not at all, and read back by the pack reader.
#include <QtTest>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "image/keyfiles.h"
#include "tests/efusepairs.h"
#include "tests/image/owneronly.h"
#include "tests/link/recordlog.h"

using namespace KeyFiles;

namespace {

// Encrypts one 16-byte block with AES-128 in ECB mode, apart from the code under test, so the
// expected MICs and derived keys do not come from KeyFiles itself. The raw pointers carry no
// length: the key must hold 16 bytes and the block at least 16.
QByteArray ecb(const QByteArray &key, const QByteArray &block)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // The buffer has room for the input plus one more block, the bound OpenSSL gives for an update
    // call. A full block comes out of the update call at once, so no final call is needed and the
    // first 16 bytes are the whole result.
    QByteArray out(32, '\0');
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                      reinterpret_cast<const unsigned char *>(block.constData()), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out.left(16);
}

// fromHex skips characters that are not hex digits, so a mistyped literal gives a shorter array
// and no error.
QByteArray h(const char *hex) { return QByteArray::fromHex(hex); }
// toHex writes lower-case digits, which is the case the expected sec file text is compared in.
QString hx(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

// Builds a pack of three lines: headers, addresses and one line of values. The lists are matched
// by position, so they must have the same length and order. The eol argument lets the same pack be
// made with CR LF.
QString packText(const QStringList &headers, const QStringList &addresses, const QStringList &values,
                 const char *eol = "\n")
{
    return headers.join(',') + eol + addresses.join(',') + eol + values.join(',') + eol;
}

// Runs the text through the real pack reader and returns its first data line. The parse result is
// not checked here: when there is no data line, value(0) gives an empty list of cells, and
// generate() then gets a line without values.
QList<CfgPackRow> firstLine(const QString &text)
{
    NullLogSink log;
    const cfgpack::ParseResult r = cfgpack::parse(text, "lot7.key.csv", log);
    return r.lines.value(0);
}

// QMX3820/3822 pack: two efuse keys, upper-case digits where the files must show lower case.
const QStringList k3820Headers{"#efuse0", "#efuse1", "#sec_key", "#sec_plaintext", "#iv",
                               "#ota_sec_key", "#ota_plaintext"};
// Same order as the headers above. The 2808, 2810 and 2830 cells belong to the first key, 2908 and
// 2910 to the second.
const QStringList k3820Addresses{"FFFFFF00-K", "FFFFFF01-K", "2808-M", "2810-M", "2830-M", "2908-M", "2910-M"};
// Both efuse pairs have an odd number of set bits, as a pair must have to be taken: 13 + 14 = 27
// for the first and 15 + 18 = 33 for the second.
const QStringList k3820Values{"1234567812345679", "A1B2C3D42C3D4E5F", "00112233AABBCCDD",
                              "000102030405060708090a0b0c0d0e0f", "f0e0d0c0b0a090807060504030201000",
                              "8899AABB01020304", "ffeeddccbbaa99887766554433221100"};

// Fixed constants, so that each expected value can be worked out by hand. The QMX3856 and QMX3830
// tests need them; the tests of the QMX3820 layout alone leave them unset.
Constants constants()
{
    Constants c;
    // Bytes 8-15 of the QMX3856 AES key; the pack supplies only the first eight.
    c.keyHalf3856 = h("0123456789abcdef");
    c.plain3856 = h("5a5a5a5a000000001111111122222222");
    c.plain3830 = h("a5a5a5a5ffffffff3333333344444444");
    c.opkeyC1 = 0x00010000;  // below 0x10000000: lifted
    c.opkeyC2 = 0x5A5A0000;
    return c;
}

}  // namespace

// Each slot follows one path: packText() builds a pack, firstLine() has the pack reader parse it,
// generate() turns the line into file texts, and these are compared with text built from ecb() and
// literal bytes. Qt Test runs the private slots in the order they are declared; a slot ending in
// _data only fills the table for the slot it is named after.
class KeyFilesTest : public QObject {
    Q_OBJECT
private slots:
    void wordHelpers();
    void qmx3820TwoEfuseKeys();
    void qmx3820OneEfuseKey();
    void repeatedColumnLastWins();
    void qmx3856_data();
    void qmx3856();
    void qmx3830_data();
    void qmx3830();
    void refusals_data();
    void refusals();
    void efusePairs_data();
    void efusePairs();
    void efuse1Declaration_data();
    void efuse1Declaration();
    void crLfPackReadsAsLf();
    void namesAndPaths();
    void filesOwnerOnlyAndReadBack();
    void failedWriteKeepsOldFiles();
};

void KeyFilesTest::wordHelpers()
{
    // The first helper writes the low byte first and fills to eight digits: 0x1234 is 00 00 12 34
    // as a number and comes out as 34 12 00 00. The second keeps the number's own order.
    QCOMPARE(ToLeHexKeyWord(0x1234), QString("34120000"));
    QCOMPARE(ToLeHexKeyWord2(0x1234), QString("00001234"));
    QCOMPARE(ToLeHexKeyWord(0xA1B2C3D4), QString("d4c3b2a1"));
    // The bits are counted over both words together. The first pair has 13 + 14 = 27 set bits and
    // gives true; the second has 15 + 17 = 32 and gives false.
    const quint32 odd[2] = {0x12345678, 0x12345679}, even[2] = {0xA1B2C3D4, 0x2C3D4E5E};
    QVERIFY(WordPairParity(odd));
    QVERIFY(!WordPairParity(even));
}

void KeyFilesTest::qmx3820TwoEfuseKeys()
{
    Inputs in;
    in.family = Family::Qmx3820;
    // The second efuse key is asked for by this flag, not inferred from the line; with the flag
    // set, a line without an FFFFFF01 cell is refused.
    in.efuse1 = true;
    in.line = firstLine(packText(k3820Headers, k3820Addresses, k3820Values));
    const Result r = generate(in);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.consumed);

    // Efuse words by number reading, stored least significant byte first; 2808 bytes in
    // text order.
    const QByteArray k0 = h("7856341279563412") + h("00112233aabbccdd");
    // The second AES key is built like the first: A1B2C3D4 and 2C3D4E5F are each turned round by
    // bytes, then the eight bytes of 2908 follow as typed.
    const QByteArray k1 = h("d4c3b2a15f4e3d2c") + h("8899aabb01020304");
    const QByteArray p0 = h("000102030405060708090a0b0c0d0e0f"), p1 = h("ffeeddccbbaa99887766554433221100");
    // A MIC is the plaintext encrypted once. The #g_ value is that MIC encrypted again with the
    // same key, so a wrong byte in the key or the plaintext changes both columns.
    const QByteArray m0 = ecb(k0, p0), m1 = ecb(k1, p1);
    const QString values = QStringList{"00112233aabbccdd", hx(p0), hx(m0), "f0e0d0c0b0a090807060504030201000",
                                       hx(ecb(k0, m0)), "8899aabb01020304", hx(p1), hx(m1), hx(ecb(k1, m1))}
                               .join(',');
    // The 2820, FFF0, 2920 and FFF1 columns are not in the pack; generate() adds them. The efuse
    // keys appear only in the efuse text.
    QCOMPARE(QString::fromLatin1(r.secText),
             "#sec_key,#sec_plaintext,#sec_mic,#iv,#g_sec_key,#ota_sec_key,#ota_plaintext,#ota_sec_mic,#g_ota_sec_key\n"
             "2808-M,2810-M,2820-M,2830-M,FFF0-M,2908-M,2910-M,2920-M,FFF1-M\n"
                 + values + "\n");
    // Here the digits keep the order they were typed in, unlike in the AES key, and only the case
    // changes. Each value is followed by a tab.
    QCOMPARE(r.efuseText, QByteArray("#efuse0,#efuse1\nFFFFFF00-K,FFFFFF01-K\n"
                                     "1234567812345679\t,a1b2c3d42c3d4e5f\t\n"));
}

// Without efuse 1 the fifth column ends the lines; a 2810 value of 24 digits fills
// bytes 0-11 of the plaintext.
void KeyFilesTest::qmx3820OneEfuseKey()
{
    Inputs in;
    in.family = Family::Qmx3820;
    // The efuse address is in lower case here and still has to be found; it is written as
    // FFFFFF00. The one-byte IV 01 is filled with zeros on the right to 16 bytes.
    in.line = firstLine(packText({"#efuse0", "#sec_key", "#sec_plaintext", "#iv"},
                                 {"ffffff00-K", "2808-M", "2810-M", "2830-M"},
                                 {"1234567812345679", "00112233AABBCCDD", "000102030405060708090a0b", "01"}));
    const Result r = generate(in);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray k0 = h("7856341279563412") + h("00112233aabbccdd");
    // The four filler bytes take part in the encryption, so the MIC is that of the full 16-byte
    // block and the file shows the filled value.
    const QByteArray p0 = h("000102030405060708090a0b00000000");
    const QByteArray m0 = ecb(k0, p0);
    QCOMPARE(QString::fromLatin1(r.secText),
             "#sec_key,#sec_plaintext,#sec_mic,#iv,#g_sec_key\n2808-M,2810-M,2820-M,2830-M,FFF0-M\n"
             "00112233aabbccdd," + hx(p0) + "," + hx(m0) + ",01000000000000000000000000000000,"
                 + hx(ecb(k0, m0)) + "\n");
    QCOMPARE(r.efuseText, QByteArray("#efuse0\nFFFFFF00-K\n1234567812345679\t\n"));
}

// A column given twice: the cells are taken in column order, so the later one counts,
// as the key phase of the packed images and the QMX3856 IV search read them.
void KeyFilesTest::repeatedColumnLastWins()
{
    Inputs in;
    in.family = Family::Qmx3820;
    // The first 2808 and 2830 cells hold other valid values, so if the first cell won, the checks
    // below would see ffffffffffffffff and 01 instead.
    in.line = firstLine(packText({"#efuse0", "#sec_key", "#sec_plaintext", "#iv", "#sec_key", "#iv"},
                                 {"ffffff00-K", "2808-M", "2810-M", "2830-M", "2808-M", "2830-M"},
                                 {"1234567812345679", "ffffffffffffffff", "00", "01", "00112233AABBCCDD", "02"}));
    const Result r = generate(in);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QStringList values = QString::fromLatin1(r.secText).split('\n').value(2).split(',');
    QCOMPARE(values.value(0), QStringLiteral("00112233aabbccdd"));
    QCOMPARE(values.value(3), QStringLiteral("02000000000000000000000000000000"));
}

void KeyFilesTest::qmx3856_data()
{
    QTest::addColumn<QString>("keyAddress");
    QTest::addColumn<QString>("ivAddress");
    QTest::addColumn<QString>("addressLine");
    // In both layouts the MIC stands 8 above the key address and the IV 0x18 above it: 1fff8098,
    // 1fff80a0, 1fff80b0 and 2808, 2810, 2820. The IV address is typed in upper case here and
    // comes out in lower case.
    QTest::newRow("ROM layout") << "1fff8098" << "1FFF80B0" << "1fff8098-M,1fff80a0-M,1fff80b0-M,FFF0-M";
    QTest::newRow("flash layout") << "2808" << "2820" << "2808-M,2810-M,2820-M,FFF0-M";
}

void KeyFilesTest::qmx3856()
{
    QFETCH(QString, keyAddress);
    QFETCH(QString, ivAddress);
    QFETCH(QString, addressLine);
    Inputs in;
    in.family = Family::Qmx3856;
    in.constants = constants();
    // The #sn column has no address and must leave no trace in the output. The key cell is marked
    // -S in the pack but comes out as -M.
    in.line = firstLine(packText({"#sn", "#sec_key", "#iv"}, {"", keyAddress + "-S", ivAddress + "-M"},
                                 {"lot7-0001", "00112233AABBCCDD", "0102030405060708"}));
    const Result r = generate(in);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The typed pairs 00 11 22 33 come out as 33 22 11 00.
    const QByteArray k = h("33221100ddccbbaa") + h("0123456789abcdef");
    const QByteArray m = ecb(k, h("5a5a5a5a000000001111111122222222"));
    // The sec_key column shows the key bytes in the turned order used for the encryption, not as
    // typed. The eight IV bytes keep their order and are filled with zeros to 16.
    QCOMPARE(QString::fromLatin1(r.secText),
             "#sec_key,#sec_mic,#iv,#g_sec_key\n" + addressLine + "\n33221100ddccbbaa," + hx(m)
                 + ",01020304050607080000000000000000," + hx(ecb(k, m)) + "\n");
    // Only the QMX3820 layout has an efuse file; an empty text stands for no file.
    QVERIFY(r.efuseText.isEmpty());
}

void KeyFilesTest::qmx3830_data()
{
    QTest::addColumn<bool>("withChipId");
    QTest::newRow("chip ID between the key columns") << true;
    QTest::newRow("no chip ID") << false;
}

void KeyFilesTest::qmx3830()
{
    QFETCH(bool, withChipId);
    Inputs in;
    in.family = Family::Qmx3830;
    in.constants = constants();
    // Given values in place of varying ones make the opkey columns repeatable. They are added to
    // opkeyC1 and opkeyC2.
    in.r1 = 0x1234;
    in.r2 = 0x7FFF;
    QStringList headers{"#sec_key"}, addresses{"1FFF8098-M"}, values{"00112233445566778899AABBCCDDEEFF"};
    if (withChipId) {
        // The chip ID is put before the key in the pack, yet it comes out third, as #iv: the
        // output order does not depend on the order of the pack columns.
        headers.prepend("#chip_id");
        addresses.prepend("1fff80a8-S");
        values.prepend("A1Z0123456789");
    }
    in.line = firstLine(packText(headers, addresses, values));
    const Result r = generate(in);
    QVERIFY2(r.ok, qPrintable(r.error));
    // All 16 key bytes come from the one cell, and each group of four is turned round on its own:
    // 00112233 gives 33221100.
    const QByteArray k = h("33221100") + h("77665544") + h("bbaa9988") + h("ffeeddcc");
    const QByteArray m = ecb(k, h("a5a5a5a5ffffffff3333333344444444"));
    // w = 0x00010000 + 0x1234 lifted by 0x10000000; v = 0x5A5A0000 + 0x7FFF.
    const QByteArray b = ecb(k, QByteArray(12, '\0') + h("34120110"));
    // The header and address lines end with a comma while the value line does not; the text is
    // compared exactly, so both must stay so.
    QString expected = withChipId ? "#sec_key,#g_sec_key,#iv,#opkey_aa,#opkey_bb,\n"
                                    "1fff8098-M,1fff80c0-O,1fff80a8-M,xxxxxxxx-O,xxxxxxxx-O,\n"
                                  : "#sec_key,#g_sec_key,#opkey_aa,#opkey_bb,\n"
                                    "1fff8098-M,1fff80c0-O,xxxxxxxx-O,xxxxxxxx-O,\n";
    expected += hx(k) + "," + hx(m) + ",";
    // The 13 characters are written as their ASCII codes, with upper-case digits unlike the rest
    // of the file: A is 41, 1 is 31, Z is 5A.
    if (withChipId)
        expected += "41315A30313233343536373839,";
    // opkey_aa joins two words of opposite byte order: w low byte first as 34120110, then v as a
    // plain number, 0x5A5A0000 + 0x7FFF = 5a5a7fff.
    expected += "341201105a5a7fff," + hx(b) + "\n";
    QCOMPARE(QString::fromLatin1(r.secText), expected);
}

// Each row breaks one rule and leaves the other cells valid, so the error names the rule meant.
// The consumed column is true only for the rows where the efuse digits are well formed but their
// value is refused.
void KeyFilesTest::refusals_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("efuse1");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("consumed");
    const int f3820 = int(Family::Qmx3820), f3856 = int(Family::Qmx3856), f3830 = int(Family::Qmx3830);
    const QStringList a{"FFFFFF00-K", "2808-M", "2810-M", "2830-M"};
    const QString ok0 = "1234567812345679", k = "00112233AABBCCDD", p = "000102030405060708090a0b0c0d0e0f";
    QTest::newRow("efuse0 of 8 digits") << f3820 << false << a << QStringList{"12345678", k, p, p}
                                        << "efuse0 key is not valid!!!" << false;
    QTest::newRow("efuse0 not hex") << f3820 << false << a << QStringList{"12345678123456G9", k, p, p}
                                    << "efuse0 key is not valid!!!" << false;
    // The word 01234567 has 12 set bits, so the pair has 24, an even number.
    QTest::newRow("efuse0 even parity") << f3820 << false << a << QStringList{"0123456701234567", k, p, p}
                                        << "efuse0 key is not even value!!!" << true;
    // The pair has 1 + 2 = 3 set bits and passes the parity rule, so this refusal comes from the
    // value of the second word alone.
    QTest::newRow("efuse0 word 1 of 0x40000000") << f3820 << false << a << QStringList{"0000000140000001", k, p, p}
                                                 << "efuse0 key is not valid!!!" << true;
    QTest::newRow("efuse1 declared, no FFFFFF01 cell") << f3820 << true << a << QStringList{ok0, k, p, p}
                                                       << "efuse1 key is not valid!!!" << false;
    // Differs from the accepted pair in the last digit only: E instead of F takes the count from
    // 33 set bits to 32. The 2908 and 2910 cells are filled so that nothing else can be the
    // reason.
    QTest::newRow("efuse1 even parity")
        << f3820 << true << QStringList{"FFFFFF00-K", "FFFFFF01-K", "2808-M", "2810-M", "2830-M", "2908-M", "2910-M"}
        << QStringList{ok0, "A1B2C3D42C3D4E5E", k, p, p, k, p} << "efuse01 key is not even value!!!" << true;
    QTest::newRow("no 2808 cell") << f3820 << false << QStringList{"FFFFFF00-K", "2810-M", "2830-M"}
                                  << QStringList{ok0, p, p}
                                  << " Error:[SEC File Generation] the key pack line has no 2808 value!" << false;
    // No IV column: refused rather than an all-zero IV for every chip.
    QTest::newRow("no 2830 cell") << f3820 << false << QStringList{"FFFFFF00-K", "2808-M", "2810-M"}
                                  << QStringList{ok0, k, p}
                                  << " Error:[SEC File Generation] the key pack line has no 2830 value!" << false;
    QTest::newRow("3856 no iv column") << f3856 << false << QStringList{"2808-S", "2810-M"}
                                       << QStringList{QString(16, 'a'), p}
                                       << " Error:[SEC File Generation] the key pack line has no iv (1fff80b0 or 2820) value!"
                                       << false;
    QTest::newRow("2808 key at another address")
        << f3820 << false << QStringList{"FFFFFF00-K", "2804-M", "2810-M", "2830-M"} << QStringList{ok0, k, p, p}
        << " Error:[SEC File Generation] the key pack line has no 2808 value!" << false;
    // k has 16 digits, so this value has 18: too long a value is refused, not cut.
    QTest::newRow("2808 longer than 16 digits")
        << f3820 << false << a << QStringList{ok0, k + "00", p, p}
        << " Error:[SEC File Generation] the 2808 value is not valid: at most 16 hex digits!" << false;
    QTest::newRow("2810 not hex") << f3820 << false << a << QStringList{ok0, k, "00010203zz", p}
                                  << " Error:[SEC File Generation] the 2810 value is not valid: at most 32 hex digits!"
                                  << false;
    QTest::newRow("3856 key of 15 characters") << f3856 << false << QStringList{"2808-S", "2820-M"}
                                               << QStringList{"00112233AABBCCD", p} << "flash key is not valid!!!"
                                               << false;
    // With the key at 2804, refusals() names the column #c0, so the line has no sec_key column
    // although the value itself is valid.
    QTest::newRow("3856 no sec_key column") << f3856 << false << QStringList{"2804-M", "2820-M"}
                                            << QStringList{k, p} << "flash key is not valid!!!" << false;
    QTest::newRow("3830 key of 31 characters") << f3830 << false << QStringList{"1fff8098-S"}
                                               << QStringList{QString(31, 'a')} << "flash key is not valid!!!" << false;
    QTest::newRow("3830 key at no known address") << f3830 << false << QStringList{"1fff8090-M"}
                                                  << QStringList{QString(32, 'a')} << "flash key is not valid!!!"
                                                  << false;
    // One character short of the 13 that a chip ID needs.
    QTest::newRow("3830 chip ID of 12") << f3830 << false << QStringList{"1fff8098-M", "1fff80a8-S"}
                                        << QStringList{QString(32, 'a'), "A1Z012345678"} << "chip ID is not valid!"
                                        << false;
    // This ID does have 13 characters, so only the accented letter can be the reason. The final 8
    // is a separate literal because a hex escape would otherwise take it in as another digit.
    QTest::newRow("3830 chip ID above 0x7F") << f3830 << false << QStringList{"1fff8098-M", "1fff80a8-S"}
                                             << QStringList{QString(32, 'a'), QString::fromUtf8("A1Z01234567\xc3\xa9")
                                                                                  + "8"}
                                             << "chip ID is not valid!" << false;
}

// A refused line writes nothing; the line counts as served only when it passed its row checks.
void KeyFilesTest::refusals()
{
    QFETCH(int, family);
    QFETCH(bool, efuse1);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, values);
    QFETCH(QString, error);
    QFETCH(bool, consumed);
    QStringList headers;
    // For QMX3856 the key column needs its real name, sec_key. The other columns get names without
    // meaning, which shows that their cells are found by address.
    for (int i = 0; i < addresses.size(); ++i)
        headers << (family == int(Family::Qmx3856) && addresses[i].startsWith("2808") ? "#sec_key"
                                                                                               : "#c" + QString::number(i));
    Inputs in;
    in.family = Family(family);
    in.efuse1 = efuse1;
    in.constants = constants();
    in.line = firstLine(packText(headers, addresses, values));
    // Makes sure the pack reader kept every column, so the refusal below comes from generate() and
    // not from a line lost while parsing.
    QCOMPARE(in.line.size(), values.size());
    const Result r = generate(in);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, error);
    QCOMPARE(r.consumed, consumed);
    QVERIFY(r.secText.isEmpty());
    QVERIFY(r.efuseText.isEmpty());
}

void KeyFilesTest::efusePairs_data()
{
    efusepairs::addRows();
}

// The efuse1 pair of a two-key line: a pair the efuse rule takes goes into efuse_wr.csv as
// typed (16 digits, lower case); one it refuses writes nothing.
void KeyFilesTest::efusePairs()
{
    QFETCH(QString, value);
    QFETCH(int, keyFiles);
    QStringList values = k3820Values;
    // Index 1 is the #efuse1 column. The other cells stay valid, so the outcome depends on this
    // pair alone.
    values[1] = value;
    Inputs in;
    in.family = Family::Qmx3820;
    in.efuse1 = true;
    in.line = firstLine(packText(k3820Headers, k3820Addresses, values));
    const Result r = generate(in);
    QCOMPARE(r.ok, keyFiles == efusepairs::Valid);
    // A value shorter than 16 digits is expected with zeros on the left, which keeps its number: 1
    // becomes fifteen zeros and a 1.
    if (r.ok)
        QCOMPARE(QString::fromLatin1(r.efuseText).split('\n').value(2),
                 "1234567812345679\t," + value.rightJustified(16, '0').toLower() + "\t");
    else
        QVERIFY(r.efuseText.isEmpty());
}

void KeyFilesTest::efuse1Declaration_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<bool>("declared");
    // Either mark is enough. Here the name declares the second key although the address is 1000;
    // in the next row the address does, although the name is only #b.
    QTest::newRow("header cell") << "#efuse0,#efuse1\nFFFFFF00-K,1000-K\n1,2\n" << true;
    QTest::newRow("address cell, lower case") << "#a,#b\nFFFFFF00-K,ffffff01-K\r\n1,2\n" << true;
    QTest::newRow("only in a comment line") << "#efuse0\nFFFFFF00-K\n// efuse1 at FFFFFF01 later\n1\n" << false;
    QTest::newRow("only in a value") << "#efuse0,#note\nFFFFFF00-K,-S\n1,FFFFFF01\n" << false;
}

void KeyFilesTest::efuse1Declaration()
{
    QFETCH(QString, pack);
    QFETCH(bool, declared);
    QCOMPARE(declaresEfuse1(pack), declared);
}

// The carriage return of CR LF packs must not stay in the last cell.
void KeyFilesTest::crLfPackReadsAsLf()
{
    Inputs lf, crlf;
    lf.family = crlf.family = Family::Qmx3820;
    lf.efuse1 = crlf.efuse1 = true;
    lf.line = firstLine(packText(k3820Headers, k3820Addresses, k3820Values));
    crlf.line = firstLine(packText(k3820Headers, k3820Addresses, k3820Values, "\r\n"));
    const Result a = generate(lf), b = generate(crlf);
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(b.secText, a.secText);
    QVERIFY(declaresEfuse1(packText(k3820Headers, k3820Addresses, k3820Values, "\r\n")));
}

void KeyFilesTest::namesAndPaths()
{
    QVERIFY(isKeyPackName("/d/lot7.key.csv"));
    // The ending is matched by case, and the name before it may hold no further dot. A dot in the
    // folder name, as in the last of these checks, does not make a key pack.
    QVERIFY(!isKeyPackName("/d/lot7.KEY.csv"));
    QVERIFY(!isKeyPackName("/d/a.b.key.csv"));
    QVERIFY(!isKeyPackName("/d.x/lot7"));
    // The sec file takes its name from the pack, but the efuse file has one fixed name per folder,
    // so packs in the same folder share it.
    QCOMPARE(secFilePath("/d/lot7.key.csv"), QString("/d/lot7.sec.csv"));
    QCOMPARE(efuseFilePath("/d/lot7.key.csv"), QString("/d/efuse_wr.csv"));
    QCOMPARE(familyOf(3), Family::Qmx3820);
    QCOMPARE(familyOf(4), Family::Qmx3856);
    QCOMPARE(familyOf(7), Family::Qmx3830);
    QCOMPARE(familyOf(6), Family::None);
}

// Owner-only files with LF line ends that the pack reader reads back to the same values.
void KeyFilesTest::filesOwnerOnlyAndReadBack()
{
    for (const Family family : {Family::Qmx3820, Family::Qmx3830}) {
        QTemporaryDir dir;
        Inputs in;
        in.family = family;
        // Set for both families: the QMX3830 line has no FFFFFF01 cell and must still succeed,
        // since the flag has no effect there.
        in.efuse1 = true;
        in.constants = constants();
        in.line = family == Family::Qmx3820
                      ? firstLine(packText(k3820Headers, k3820Addresses, k3820Values))
                      : firstLine(packText({"#sec_key", "#chip_id"}, {"1fff8098-M", "1fff80a8-S"},
                                           {QString(32, 'c'), "A1Z0123456789"}));
        const Result r = generate(in);
        QVERIFY2(r.ok, qPrintable(r.error));
        QString error;
        const QString sec = dir.filePath("lot7.sec.csv"), efuse = dir.filePath("efuse_wr.csv");
        QVERIFY2(writeFiles(sec, r.secText, efuse, r.efuseText, &error), qPrintable(error));
        QVERIFY(ownerOnly(sec));
        QFile f(sec);
        // Opened without text mode, so a carriage return would reach the check below and not be
        // converted away.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(text, r.secText);
        QVERIFY(!text.contains('\r'));
        NullLogSink log;
        const cfgpack::ParseResult back = cfgpack::parse(QString::fromLatin1(text), "lot7.sec.csv", log);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.lines.size(), 1);
        const QStringList values = QString::fromLatin1(text).split('\n').at(2).split(',');
        QCOMPARE(back.lines[0].size(), values.size());
        // The width is rounded up to a multiple of 8 digits: the 26 digits of the chip ID give (26
        // + 7) / 8 * 8 = 32, so six zeros are added, while 16 and 32 digits stay as they are.
        for (int i = 0; i < values.size(); ++i) {
            // Values of "-M" cells read back padded on the right to whole words.
            QCOMPARE(back.lines[0][i].value, values[i].leftJustified((values[i].size() + 7) / 8 * 8, '0'));
        }
        if (family == Family::Qmx3820) {
            // The reader drops the # of a header and the suffix of an address, so names and
            // addresses are compared without them.
            QCOMPARE(back.lines[0][0].name, QString("sec_key"));
            QCOMPARE(back.lines[0][8].address, QString("FFF1"));
            // Read back without a word against its FFFFFF01 column, which names no flash word.
            RecordLog efuseLog;
            const cfgpack::ParseResult e = cfgpack::parse(QString::fromLatin1(r.efuseText), "efuse_wr.csv", efuseLog);
            QVERIFY2(e.ok, qPrintable(e.error));
            QCOMPARE(efuseLog.lines, QStringList());
            // The tab written after each efuse value must not be part of the value that is read
            // back.
            QCOMPARE(e.lines[0][1].value, QString("a1b2c3d42c3d4e5f"));
            QVERIFY(ownerOnly(efuse));
        } else {
            QCOMPARE(back.lines[0][2].address, QString("1fff80a8"));
            // An empty efuse text must create no file at all, not an empty one.
            QVERIFY(!QFile::exists(efuse));
        }
    }
}

// A sec file that cannot be replaced leaves both old files as they were.
void KeyFilesTest::failedWriteKeepsOldFiles()
{
    QTemporaryDir dir;
    const QString sec = dir.filePath("lot7.sec.csv"), efuse = dir.filePath("efuse_wr.csv");
    // A directory under the sec file's name cannot be replaced by a file, which makes the write
    // fail without any need to change permissions.
    QVERIFY(QDir(dir.path()).mkdir("lot7.sec.csv"));
    QFile old(efuse);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old chip\n");
    old.close();
    QString error;
    QVERIFY(!writeFiles(sec, "new sec\n", efuse, "new efuse\n", &error));
    // The message must name the file that could not be written, as the caller passes two paths.
    QVERIFY(error.contains("lot7.sec.csv"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The efuse file could have been replaced by itself; it must stay old because a new one beside
    // an old sec file would mix the keys of two lines.
    QCOMPARE(old.readAll(), QByteArray("old chip\n"));
}

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(KeyFilesTest)
#include "test_keyfiles.moc"
