/*
 * Lays out an update image in memory and hands it to the file layer in one piece. The two write
 * functions fix the output path, run the shared refusals, collect the bytes and call a build
 * function, which puts header, fill and marker block in front of the data. Failures travel up as
 * text: a build function leaves `ok` false with `error` filled, and the write function copies that
 * text into its result and writes nothing. No call depends on an earlier one, since the LZMA
 * encoder kept per thread is set up again on each use.
 */
#include "packed/ota.h"

#include <QDir>
#include <QtEndian>

#include <lzma.h>

#include "app/filenames.h"
#include "image/crc16.h"
#include "packed/otafileio.h"

namespace Ota {

namespace {

const char kMagic[] = "\x4F\x54\x41\x46";   // "OTAF"
const char kMarker[] = "\x53\x4F\x49\x46";  // "SOIF"
// Bytes 16..31 of the header, as the chips' OTA loaders expect them.
const unsigned char kFixed[16] = {0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0xFF, 0xFF,
                                  0x00, 0x01, 0x00, 0x00, 0xC4, 0xBB, 0x00, 0x00};

constexpr uint32_t kDictionary = 16384;
// Comes to 10 * 9 + 2 = 92. The raw encoder writes no properties itself, so lc, lp and pb here
// must match the options set in lzmaAloneCompress.
constexpr uint8_t kPropertiesByte = (2 * 5 + 0) * 9 + 2;  // (pb * 5 + lp) * 9 + lc

void appendWord(QByteArray &out, quint32 value)
{
    char word[4];
    qToLittleEndian(value, word);
    out.append(word, 4);
}

quint32 roundUp4(quint32 value)
{
    return (value + 3u) & ~3u;
}

void padTo4(QByteArray &out, int length)
{
    // The test keeps a multiple of 4 from gaining four needless bytes; a length of 10 gets 2.
    // `length` is that of the piece just appended, not of the whole `out`.
    if (length % 4)
        out.append(4 - length % 4, char(0xFF));
}

QString tooManyParts(int count)
{
    return QStringLiteral("OTA image: %1 parts, but the header holds at most %2")
        .arg(count).arg(kMaxParts);
}

}  // namespace

QByteArray headerBytes(const QList<Entry> &entries)
{
    QByteArray out;
    out.reserve(kFixedHeader + kEntrySize * entries.size());
    out.append(kMagic, 4);
    appendWord(out, quint32(entries.size() + 1));
    out.append(8, char(0xFF));
    out.append(reinterpret_cast<const char *>(kFixed), sizeof kFixed);
    for (const Entry &e : entries) {
        appendWord(out, e.offset);
        appendWord(out, e.address);
        appendWord(out, e.size);
        appendWord(out, e.crc);
    }
    return out;
}

// With 3 entries the header is 32 + 48 = 80 bytes and the fill 4016; with 254 it is 4096 and the
// fill is empty. qMax keeps the count from going negative.
QByteArray fillAndMarker(int headerLength)
{
    QByteArray out(qMax(0, kHeaderArea - headerLength), char(0xFF));
    out.append(kMarker, 4);
    out.append(kMarkerBlock - 4, char(0xFF));
    return out;
}

QList<Entry> plainEntries(const HexPackList &parts)
{
    QList<Entry> entries;
    // Offsets count from 4096, where the marker block stands, so the first part begins behind it:
    // 4096 + 256 = 4352.
    quint32 offset = kMarkerBlock;
    for (const HexPackPtr &part : parts) {
        Entry e;
        e.offset = offset;
        e.address = part->addrValue();
        e.size = part->sizeValue();
        e.crc = crc16_update(0, part->bytes());
        entries.append(e);
        offset += roundUp4(e.size);
    }
    return entries;
}

QByteArray partsBytes(const HexPackList &parts)
{
    QByteArray out;
    for (const HexPackPtr &part : parts)
        out.append(part->bytes());
    return out;
}

// Writes the 13-byte header by hand (1 + 4 + 8) and appends the raw encoder's output, since a raw
// stream carries neither properties nor size.
QByteArray lzmaAloneCompress(const QByteArray &raw, QString *error)
{
    lzma_options_lzma options{};
    options.dict_size = kDictionary;
    options.lc = 2;
    options.lp = 0;
    options.pb = 2;
    options.mode = LZMA_MODE_FAST;
    options.nice_len = 32;
    options.mf = LZMA_MF_HC4;
    options.depth = 16;
    // No end marker: the header carries the size, as the chips' decoder expects.
    options.ext_flags = 0;
    options.ext_size_low = uint32_t(quint64(raw.size()) & 0xFFFFFFFFu);
    options.ext_size_high = uint32_t(quint64(raw.size()) >> 32);

    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                   {LZMA_VLI_UNKNOWN, nullptr}};
    // One encoder per thread, set up afresh for every part: liblzma then keeps its
    // dictionary and hash tables instead of allocating them per part.
    struct Encoder {
        lzma_stream stream = LZMA_STREAM_INIT;
        // Runs when the thread ends. The early returns below can therefore leave the stream half
        // used: the next lzma_raw_encoder call starts it over.
        ~Encoder() { lzma_end(&stream); }
    };
    thread_local Encoder encoder;
    lzma_stream &stream = encoder.stream;
    lzma_ret ret = lzma_raw_encoder(&stream, filters);
    if (ret != LZMA_OK) {
        if (error)
            *error = QStringLiteral("LZMA encoder set-up failed (%1)").arg(int(ret));
        return {};
    }

    QByteArray out(13, '\0');
    out[0] = char(kPropertiesByte);
    qToLittleEndian<quint32>(kDictionary, out.data() + 1);
    qToLittleEndian<quint64>(quint64(raw.size()), out.data() + 5);

    stream.next_in = reinterpret_cast<const uint8_t *>(raw.constData());
    stream.avail_in = size_t(raw.size());
    char chunk[65536];
    // The whole input is handed over at once, so LZMA_FINISH goes with each call. LZMA_OK means
    // there is more output to fetch; each pass offers the full chunk again and keeps the filled
    // part, so 536 bytes when avail_out comes back as 65000.
    do {
        stream.next_out = reinterpret_cast<uint8_t *>(chunk);
        stream.avail_out = sizeof chunk;
        ret = lzma_code(&stream, LZMA_FINISH);
        out.append(chunk, int(sizeof chunk - stream.avail_out));
    } while (ret == LZMA_OK);
    if (ret != LZMA_STREAM_END) {
        if (error)
            *error = QStringLiteral("LZMA compression failed (%1)").arg(int(ret));
        return {};
    }
    return out;
}

QByteArray compressedRecord(const QByteArray &raw, QString *error)
{
    const QByteArray stream = lzmaAloneCompress(raw, error);
    // Even empty input yields the 13 header bytes, so an empty stream can only mean failure; the
    // empty record passes that on to buildCompressedImage.
    if (stream.isEmpty())
        return {};
    QByteArray record;
    record.reserve(8 + stream.size());
    appendWord(record, quint32(raw.size()));
    appendWord(record, crc16_update(0, raw));
    record.append(stream);
    return record;
}

Image buildPlainImage(const HexPackList &parts, const QByteArray &data)
{
    Image image;
    // Checked before the header is made: a 255th entry would end it at 4112, past the 4096 where
    // the marker block belongs.
    if (parts.size() > kMaxParts) {
        image.error = tooManyParts(parts.size());
        return image;
    }
    const QByteArray header = headerBytes(plainEntries(parts));
    image.bytes = header + fillAndMarker(header.size());
    image.bytes.append(data);
    padTo4(image.bytes, data.size());
    image.ok = true;
    return image;
}

Image buildCompressedImage(const HexPackList &parts)
{
    Image image;
    if (parts.size() > kMaxParts) {
        image.error = tooManyParts(parts.size());
        return image;
    }
    QList<Entry> entries;
    QByteArray records;
    quint32 offset = kMarkerBlock;
    for (const HexPackPtr &part : parts) {
        const QByteArray record = compressedRecord(part->bytes(), &image.error);
        if (record.isEmpty())
            return image;
        Entry e;
        e.offset = offset;
        e.address = part->addrValue();
        // The flag sits above the low 24 bits: a record of 101 bytes is stored as 0x01000065. Its
        // padding is not counted.
        e.size = kCompressedFlag + quint32(record.size());
        // Covers the record as stored, without padding; the CRC of the raw bytes is inside the
        // record.
        e.crc = crc16_update(0, record);
        entries.append(e);
        records.append(record);
        padTo4(records, record.size());
        // Must advance by just what was appended above: 101 bytes plus 3 of padding move the next
        // offset from 256 to 360.
        offset += roundUp4(quint32(record.size()));
    }
    const QByteArray header = headerBytes(entries);
    image.bytes = header + fillAndMarker(header.size()) + records;
    image.ok = true;
    return image;
}

QString plainOutputPath(const QString &namingPath)
{
    return OtaFileIo::sibling(namingPath, ".ota.bin");
}

QString compressedOutputPath(const QString &namingPath)
{
    return OtaFileIo::sibling(namingPath, ".otac.bin");
}

namespace {

// Refusals shared by both images, before anything is written: an application of no
// data, and an output that would replace one of the build's inputs.
bool refused(const HexPackList &parts, const Sources &src, FileResult *result)
{
    if (!holdsData(parts)) {
        result->error = QStringLiteral("OTA image: the application %1 holds no data")
                            .arg(QDir::toNativeSeparators(src.appPath));
        return true;
    }
    // The caller must have set outputPath by now. An empty text means that no input would be
    // replaced.
    result->error = FileNames::replacedInput(result->outputPath, src.inputs);
    return !result->error.isEmpty();
}

}  // namespace

FileResult writePlainImage(const HexPackList &parts, const Sources &src)
{
    FileResult result;
    result.outputPath = plainOutputPath(src.binPath.isEmpty() ? src.appPath : src.binPath);
    if (refused(parts, src, &result))
        return result;
    QByteArray data;
    if (src.binPath.isEmpty() || src.encryptedParts) {
        data = partsBytes(parts);
    } else {
        if (!OtaFileIo::readWhole(src.binPath, &data, &result.error))
            return result;
        // Without this the header would list parts while no data followed it.
        if (data.isEmpty()) {
            result.error = QStringLiteral("%1 holds no data").arg(QDir::toNativeSeparators(src.binPath));
            return result;
        }
    }
    const Image image = buildPlainImage(parts, data);
    if (!image.ok) {
        result.error = image.error;
        return result;
    }
    result.ok = OtaFileIo::writeWhole(result.outputPath, image.bytes, &result.error, src.outputs,
                                      QStringLiteral("The OTA image"));
    return result;
}

FileResult writeCompressedImage(const HexPackList &parts, const Sources &src)
{
    FileResult result;
    result.outputPath = compressedOutputPath(src.binPath.isEmpty() ? src.appPath : src.binPath);
    if (refused(parts, src, &result))
        return result;
    // The records come from the parts, but a named binary that cannot be read is still a
    // mistake in the input, not a file to overlook.
    QByteArray unused;
    if (!src.binPath.isEmpty() && !OtaFileIo::readWhole(src.binPath, &unused, &result.error))
        return result;
    const Image image = buildCompressedImage(parts);
    if (!image.ok) {
        result.error = image.error;
        return result;
    }
    result.ok = OtaFileIo::writeWhole(result.outputPath, image.bytes, &result.error, src.outputs,
                                      QStringLiteral("The OTA image"));
    return result;
}

}  // namespace Ota
