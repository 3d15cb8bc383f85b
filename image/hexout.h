// Streaming Intel-HEX record writer used by the packed-image generators: position it at
// an address, push bytes, and it cuts them into data records, putting an extended linear
// address record before a record whenever one is due.
//
// Every finished line goes through hexout_emit() to the program-wide file hexOutFile.
// Lines end in CR LF on every platform, so the generators open hexOutFile in binary
// mode ("wb"); in text mode Windows would double the carriage return.
#pragma once

#include <cstdint>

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

// Opens hexOutFile on a new (or truncated) image file in binary mode, closing one left
// open; false when the file cannot be created.
bool hexout_open(const char *path);
// Closes hexOutFile; false when it was not open or its last lines could not be written.
bool hexout_close();

// Writes line[0, end) to hexOutFile (zero-terminating it at end) and returns what fputs
// returns (EOF on failure, also when no file is open).
int hexout_emit(hexout_state *s, char *line, char *end);
