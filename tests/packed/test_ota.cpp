// OTA images: the worked example byte for byte, the header's entry words, the limits of
// the header, and the compressed records, each decoded by an independent LZMA decoder.
#include <QtTest>
#include <QTemporaryDir>
#include <QtEndian>

#include "image/crc16.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "packed/ota.h"
#include "tests/packed/lzmaoracle.h"

namespace {

HexPackPtr part(quint32 addr, const QByteArray &bytes)
{
    return HexPackPtr::create(HexPack::fromBytes(QString::number(addr, 16).toUpper(), bytes));
}

// Bytes that compress a little, like code: a repeating pattern with noise.
QByteArray codeLike(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (i % 7 == 0) ? char(x >> 24) : char("\x00\xB5\x4C\x01\x20\x70\x47"[i % 7]);
    }
    return b;
}

// An application image as the generator hands it over: cut into its 16 KB-block form
// and read back, so parts carry the reader's address texts and padding.
HexPackList blockForm(const HexPackList &image)
{
    const HexReadResult r = readHexText(QString::fromLatin1(HexVariants::blockSplitText(image, 0x4000)),
                                        "app.hex16");
    return r.parts;
}

quint32 word(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

}  // namespace

Q_DECLARE_METATYPE(HexPackList)

class OtaTest : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void entries_data();
    void entries();
    void dataFromBinaryFile_data();
    void dataFromBinaryFile();
    void headerLimit();
    void unreadableBinaryFails();
    void compressedImage_data();
    void compressedImage();
    void compressedRecordHeader();
};

// One 16-byte part at 11005000, no binary named: 4368 bytes as the chips expect them, and
// a user's own app.bin beside the application is left alone.
void OtaTest::workedExample()
{
    QTemporaryDir dir;
    const QString app = dir.filePath("app.hex");
    writeFile(dir.filePath("app.bin"), "the user's own file");
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(char(i));
    const Ota::FileResult r = Ota::writePlainImage({part(0x11005000, bytes)}, {QString(), app});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.outputPath, dir.filePath("app.ota.bin"));

    QByteArray expected = QByteArray::fromHex("4F544146 02000000 FFFFFFFF FFFFFFFF"
                                              "00000000 F000FFFF 00010000 C4BB0000"
                                              "00010000 00500011 10000000 0A170000");
    expected.append(4096 - 48, char(0xFF));
    expected.append(QByteArray::fromHex("534F4946"));
    expected.append(252, char(0xFF));
    expected.append(bytes);
    const QByteArray image = readFile(r.outputPath);
    QCOMPARE(image.size(), 4368);
    QCOMPARE(image.toHex(), expected.toHex());
    QCOMPARE(readFile(dir.filePath("app.bin")), QByteArray("the user's own file"));
}

void OtaTest::entries_data()
{
    QTest::addColumn<HexPackList>("image");
    QTest::addColumn<QList<quint32>>("words");  // per entry: offset, address, size
    QTest::newRow("40000 bytes give three 16 KB blocks")
        << HexPackList{part(0x11005000, codeLike(40000, 1))}
        << QList<quint32>{256, 0x11005000, 16384, 16640, 0x11009000, 16384,
                          33024, 0x1100D000, 7232};
    QTest::newRow("sizes not a multiple of 4 after padding by the reader")
        << HexPackList{part(0x1FFF1838, codeLike(6, 2)), part(0x1FFF4000, codeLike(10, 3))}
        << QList<quint32>{256, 0x1FFF1838, 8, 264, 0x1FFF4000, 12};
    QTest::newRow("no parts") << HexPackList{} << QList<quint32>{};
}

// Entries against the 16 KB-block form, with the CRC computed from the part's bytes and
// the data section holding the parts back to back.
void OtaTest::entries()
{
    QFETCH(HexPackList, image);
    QFETCH(QList<quint32>, words);
    const HexPackList parts = image.isEmpty() ? HexPackList{} : blockForm(image);
    const int n = words.size() / 3;
    QCOMPARE(parts.size(), n);
    const Ota::Image r = Ota::buildPlainImage(parts, Ota::partsBytes(parts));
    QVERIFY(r.ok);
    QCOMPARE(word(r.bytes, 4), quint32(n + 1));
    for (int i = 0; i < n; ++i) {
        const int at = 32 + 16 * i;
        QCOMPARE(word(r.bytes, at), words[3 * i]);
        QCOMPARE(word(r.bytes, at + 4), words[3 * i + 1]);
        QCOMPARE(word(r.bytes, at + 8), words[3 * i + 2]);
        const QByteArray data = r.bytes.mid(4096 + int(words[3 * i]), int(words[3 * i + 2]));
        QCOMPARE(data, parts[i]->bytes());
        QCOMPARE(word(r.bytes, at + 12), quint32(crc16_update(0, data)));
    }
    QVERIFY(r.bytes.mid(32 + 16 * n, 4096 - 32 - 16 * n) == QByteArray(4096 - 32 - 16 * n, char(0xFF)));
    QCOMPARE(r.bytes.mid(4096, 4), QByteArray("SOIF"));
}

void OtaTest::dataFromBinaryFile_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("padding");
    QTest::newRow("multiple of 4") << 16 << 0;
    QTest::newRow("one over") << 17 << 3;
    QTest::newRow("three over") << 19 << 1;
}

// A named binary is carried as it is, padded with FF to whole words; the image is named
// after the binary.
void OtaTest::dataFromBinaryFile()
{
    QFETCH(int, length);
    QFETCH(int, padding);
    QTemporaryDir dir;
    const QByteArray bin = codeLike(length, 9);
    writeFile(dir.filePath("res.bin"), bin);
    const Ota::FileResult r = Ota::writePlainImage({part(0x11005000, bin)},
                                                   {dir.filePath("res.bin"), dir.filePath("app.hex")});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.outputPath, dir.filePath("res.ota.bin"));
    const QByteArray image = readFile(r.outputPath);
    QCOMPARE(image.size(), 4352 + length + padding);
    QCOMPARE(image.mid(4352, length), bin);
    QCOMPARE(image.mid(4352 + length), QByteArray(padding, char(0xFF)));
}

// 254 entries end the header exactly at 4096; one more is refused, in both forms, and
// nothing is written.
void OtaTest::headerLimit()
{
    HexPackList parts;
    for (int i = 0; i < Ota::kMaxParts; ++i)
        parts.append(part(0x11000000 + 16 * quint32(i), QByteArray(4, char(i))));
    const Ota::Image full = Ota::buildPlainImage(parts, Ota::partsBytes(parts));
    QVERIFY(full.ok);
    QCOMPARE(full.bytes.mid(4096, 4), QByteArray("SOIF"));
    QCOMPARE(word(full.bytes, 32 + 16 * 253), quint32(256 + 4 * 253));

    parts.append(part(0x12000000, QByteArray(4, 'x')));
    QTemporaryDir dir;
    const Ota::FileResult plain = Ota::writePlainImage(parts, {QString(), dir.filePath("app.hex")});
    QVERIFY(!plain.ok);
    QVERIFY(plain.error.contains("255 parts"));
    const Ota::FileResult packed = Ota::writeCompressedImage(parts, {QString(), dir.filePath("app.hex")});
    QVERIFY(!packed.ok);
    QVERIFY(!QFile::exists(plain.outputPath));
    QVERIFY(!QFile::exists(packed.outputPath));
}

// A binary named in resource row 1 that cannot be read fails the build in both forms.
void OtaTest::unreadableBinaryFails()
{
    QTemporaryDir dir;
    const HexPackList parts{part(0x11005000, codeLike(32, 4))};
    const QString missing = dir.filePath("missing.bin");
    const Ota::FileResult plain = Ota::writePlainImage(parts, {missing, dir.filePath("app.hex")});
    QVERIFY(!plain.ok);
    QVERIFY(plain.error.contains("missing.bin"));
    QVERIFY(!Ota::writeCompressedImage(parts, {missing, dir.filePath("app.hex")}).ok);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void OtaTest::compressedImage_data()
{
    QTest::addColumn<HexPackList>("image");
    QTest::newRow("one small part") << HexPackList{part(0x11005000, codeLike(16, 5))};
    QTest::newRow("40000 bytes of code in three blocks") << HexPackList{part(0x11005000, codeLike(40000, 6))};
    QByteArray noise(5000, '\0');
    quint32 x = 77;
    for (char &c : noise)
        c = char((x = x * 69069u + 1u) >> 24);
    QTest::newRow("incompressible, uncompressible and empty-ish")
        << HexPackList{part(0x1FFF1838, noise), part(0x1FFF4000, QByteArray(16384, char(0xFF))),
                       part(0x20000000, QByteArray(4, 'a'))};
}

// Each record: raw length and raw CRC, then an LZMA-alone stream that xz decodes back to
// the part; the entries chain the padded record lengths and flag the size word.
void OtaTest::compressedImage()
{
    QFETCH(HexPackList, image);
    const HexPackList parts = blockForm(image);
    QTemporaryDir dir;
    const Ota::FileResult r = Ota::writeCompressedImage(parts, {QString(), dir.filePath("fw.hex")});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.outputPath, dir.filePath("fw.otac.bin"));
    const QByteArray file = readFile(r.outputPath);
    QCOMPARE(file.left(4), QByteArray("OTAF"));
    QCOMPARE(word(file, 4), quint32(parts.size() + 1));
    QCOMPARE(file.mid(16, 16).toHex(), QByteArray("00000000f000ffff00010000c4bb0000"));
    QCOMPARE(file.mid(4096, 4), QByteArray("SOIF"));

    quint32 offset = 256;
    for (int i = 0; i < parts.size(); ++i) {
        const int at = 32 + 16 * i;
        const QByteArray raw = parts[i]->bytes();
        QCOMPARE(word(file, at), offset);
        QCOMPARE(word(file, at + 4), parts[i]->addrValue());
        const quint32 sizeWord = word(file, at + 8);
        QCOMPARE(sizeWord & 0xFF000000u, Ota::kCompressedFlag);
        const int recordLength = int(sizeWord & 0xFFFFFF);
        const QByteArray record = file.mid(4096 + int(offset), recordLength);
        QCOMPARE(record.size(), recordLength);
        QCOMPARE(word(file, at + 12), quint32(crc16_update(0, record)));
        QCOMPARE(word(record, 0), quint32(raw.size()));
        QCOMPARE(word(record, 4), quint32(crc16_update(0, raw)));
        const QByteArray stream = record.mid(8);
        QCOMPARE(quint8(stream[0]), quint8(0x5C));
        QCOMPARE(word(stream, 1), 16384u);
        QCOMPARE(qFromLittleEndian<quint64>(stream.constData() + 5), quint64(raw.size()));
        bool ok = false;
        const QByteArray decoded = decodeLzmaAlone(stream, &ok);
        QVERIFY2(ok, "the independent decoder refused the stream");
        QCOMPARE(decoded, raw);
        const int padded = (recordLength + 3) & ~3;
        QCOMPARE(file.mid(4096 + int(offset) + recordLength, padded - recordLength),
                 QByteArray(padded - recordLength, char(0xFF)));
        offset += quint32(padded);
    }
    QCOMPARE(file.size(), 4096 + int(offset));
}

// The stream has no end marker: the header's size tells the decoder where to stop, and
// liblzma refuses an end marker when told so.
void OtaTest::compressedRecordHeader()
{
    const QByteArray raw = codeLike(3000, 8);
    const QByteArray stream = Ota::lzmaAloneCompress(raw);
    QCOMPARE(stream.left(13).toHex(), QByteArray("5c00400000b80b000000000000"));
    lzma_options_lzma opt{};
    opt.dict_size = 16384;
    opt.lc = 2;
    opt.pb = 2;
    opt.ext_flags = 0;  // an end marker would be a data error
    opt.ext_size_low = quint32(raw.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    QCOMPARE(lzma_raw_decoder(&s, filters), LZMA_OK);
    QByteArray out(raw.size(), '\0');
    s.next_in = reinterpret_cast<const uint8_t *>(stream.constData() + 13);
    s.avail_in = size_t(stream.size() - 13);
    s.next_out = reinterpret_cast<uint8_t *>(out.data());
    s.avail_out = size_t(out.size());
    QCOMPARE(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    QCOMPARE(s.avail_in, size_t(0));
    lzma_end(&s);
    QCOMPARE(out, raw);
}

QTEST_GUILESS_MAIN(OtaTest)
#include "test_ota.moc"
