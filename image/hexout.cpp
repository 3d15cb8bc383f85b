#include "image/hexout.h"

#include <cstdio>
#include <memory>

namespace {
// The image being written (none between images).
std::unique_ptr<WholeFile> image;

// Longest record: colon, 2 x 260 digits (count, address, type, 255 data bytes, checksum),
// CR LF and the terminating zero. One record is built and emitted within one call.
char lineBuffer[1 + 2 * 260 + 2 + 1];

inline char *putHexByte(char *p, uint8_t b)
{
    const uint8_t hi = b >> 4, lo = b & 0xF;
    *p++ = char(hi < 10 ? 0x30 + hi : 0x37 + hi);
    *p++ = char(lo < 10 ? 0x30 + lo : 0x37 + lo);
    return p;
}

// Builds ":" + header bytes + payload + checksum + CR LF and hands it out.
void emitRecord(hexout_state *s, uint8_t count, uint16_t offset, uint8_t type, const uint8_t *payload)
{
    char *p = lineBuffer;
    *p++ = ':';
    uint8_t sum = uint8_t(count + (offset >> 8) + (offset & 0xFF) + type);
    p = putHexByte(p, count);
    p = putHexByte(p, uint8_t(offset >> 8));
    p = putHexByte(p, uint8_t(offset & 0xFF));
    p = putHexByte(p, type);
    for (int i = 0; i < count; ++i) {
        sum = uint8_t(sum + payload[i]);
        p = putHexByte(p, payload[i]);
    }
    p = putHexByte(p, uint8_t(0x100 - sum));
    *p++ = '\r';
    *p++ = '\n';
    if (hexout_emit(s, lineBuffer, p) == EOF)
        s->write_failed = true;
}
}  // namespace

int hexout_emit(hexout_state *, char *line, char *end)
{
    *end = '\0';
    if (!image)
        return EOF;
    return image->append(line, end - line) ? 0 : EOF;
}

bool hexout_open(const QString &path, WholeFile::Access access, QString *error)
{
    image = std::make_unique<WholeFile>(path, access);
    if (image->open(error))
        return true;
    image.reset();
    return false;
}

bool hexout_stage(QString *path, QString *error)
{
    if (!image) {
        if (error)
            *error = QStringLiteral("Cannot write the image: none is open");
        return false;
    }
    if (path)
        *path = WholeFile::temporaryPath(image->path());
    return image->finishWriting(error);
}

bool hexout_commit(QString *error)
{
    if (!image) {
        if (error)
            *error = QStringLiteral("Cannot write the image: none is open");
        return false;
    }
    const bool ok = image->commit(error);
    image.reset();
    return ok;
}

void hexout_discard()
{
    image.reset();
}

QString hexout_error()
{
    if (!image)
        return QStringLiteral("Cannot write the image: none is open");
    return image->errorText();
}

void hexout_init(hexout_state *s)
{
    s->address = 0;
    s->segment = 0;
    s->flags = 0;
    s->line_length = 16;
    s->length = 0;
    s->write_failed = false;
}

void hexout_set_line_length(hexout_state *s, unsigned length)
{
    s->line_length = uint8_t(length & 0xFF);
    if (s->line_length == 0)
        s->line_length = 16;
}

void hexout_ext_address(hexout_state *s, uint16_t value, uint8_t type)
{
    const uint8_t payload[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
    emitRecord(s, 2, 0, type, payload);
}

void hexout_end_record(hexout_state *s)
{
    emitRecord(s, 0, 0, 1, nullptr);
}

void hexout_flush_line(hexout_state *s)
{
    const uint8_t n = s->length;
    if (n == 0)
        return;
    if (s->flags & HEXOUT_FLAG_EXT_DUE) {
        hexout_ext_address(s, uint16_t(s->address >> 16), 4);
        s->flags &= uint8_t(~HEXOUT_FLAG_EXT_DUE);
    }
    s->length = 0;
    const uint16_t offset = uint16_t(s->address & 0xFFFF);
    s->address += n;
    // The record is written whole even when it runs past its 64 KB block; the next one
    // then needs the new upper half.
    if (uint32_t(offset) + n > 0xFFFF)
        s->flags |= HEXOUT_FLAG_EXT_DUE;
    emitRecord(s, n, offset, 0, s->data);
}

void hexout_set_address(hexout_state *s, uint32_t address)
{
    hexout_flush_line(s);
    if ((address >> 16) != (s->address >> 16))
        s->flags |= HEXOUT_FLAG_EXT_DUE;
    s->address = address;
    hexout_set_line_length(s, s->line_length);
}

void hexout_set_address_segment(hexout_state *s, uint32_t address, uint16_t segment)
{
    hexout_set_address(s, address);
    if (segment != s->segment) {
        s->segment = segment;
        hexout_ext_address(s, segment, 2);
    }
}

void hexout_put_byte(hexout_state *s, uint8_t byte)
{
    if (s->length >= s->line_length)
        hexout_flush_line(s);
    s->data[s->length++] = byte;
}

void hexout_put_bytes(hexout_state *s, const uint8_t *bytes, int count)
{
    for (int i = 0; i < count; ++i)
        hexout_put_byte(s, bytes[i]);
}

bool hexout_finish(hexout_state *s)
{
    hexout_flush_line(s);
    hexout_end_record(s);
    return !s->write_failed;
}
