// Streaming Intel-HEX record writer used by the packed-image generators: position it at
// an address, push bytes, and it cuts them into data records, putting an extended linear
// address record before a record whenever one is due.
//
// Every finished line goes through hexout_emit() to the image that hexout_open()
// started: a WholeFile (app/wholefile.h) streaming into a temporary file beside the
// image's name, which replaces the file of that name only at hexout_commit(), once the
// image is whole and synced. Lines end in CR LF on every platform (bytes as written).
#pragma once

#include <cstdint>

#include "app/wholefile.h"

struct hexout_state {
    uint32_t address;      // address of the next byte to be written
    uint16_t segment;      // last segment written in a type 02 record
    uint8_t flags;         // bit 7: an extended linear address record is due
    uint8_t line_length;   // data bytes per record, 1..255 (0 means 16)
    uint8_t length;        // bytes buffered for the next record
    uint8_t data[256];     // the buffered bytes
    bool write_failed;     // set when a line could not be written; cleared by hexout_init
};

constexpr uint8_t HEXOUT_FLAG_EXT_DUE = 0x80;

void hexout_init(hexout_state *s);
// Writes buffered bytes first; marks an extended linear address record due when bits
// 31..16 change (otherwise the mark stays as it is); re-applies the line length.
void hexout_set_address(hexout_state *s, uint32_t address);
// Positions like hexout_set_address and, when the segment differs from the stored one,
// stores it and writes an extended segment address record.
void hexout_set_address_segment(hexout_state *s, uint32_t address, uint16_t segment);
void hexout_put_byte(hexout_state *s, uint8_t byte);
void hexout_put_bytes(hexout_state *s, const uint8_t *bytes, int count);
void hexout_flush_line(hexout_state *s);
// Flushes, writes the end record and reports whether every line of this state since
// hexout_init reached the file.
bool hexout_finish(hexout_state *s);
void hexout_end_record(hexout_state *s);
void hexout_set_line_length(hexout_state *s, unsigned length);
// type 2: extended segment address, type 4: extended linear address.
void hexout_ext_address(hexout_state *s, uint16_t value, uint8_t type);

// Starts an image at path, dropping one left open: its lines go to a temporary file
// beside path; the file at path stays as it is until hexout_commit(). False, with
// *error "Cannot write <path>: <reason>", when the temporary file cannot be made.
bool hexout_open(const QString &path, WholeFile::Access access = WholeFile::Access::Default,
                 QString *error = nullptr);
// Flushes and syncs the open image without putting it in place; *path (when given)
// names the temporary file that holds it, to be read back before hexout_commit(). False,
// with *error, as hexout_commit() fails.
bool hexout_stage(QString *path = nullptr, QString *error = nullptr);
// The open image, flushed and synced, replaces the file at its path. False, with *error,
// when a line did not reach the disk, the sync or the rename failed, or no image is open:
// the earlier file then stays as it was and the temporary file goes.
bool hexout_commit(QString *error = nullptr);
// Drops the open image: its temporary file goes, the file at its path stays as it was.
void hexout_discard();
// "Cannot write <path>: <reason>" of the first line that did not reach the disk.
QString hexout_error();

// Writes line[0, end) to the open image (zero-terminating it at end): 0, or EOF on
// failure, also when no image is open.
int hexout_emit(hexout_state *s, char *line, char *end);
