// HCI decoder: any byte stream, fed through the receive ring, is decoded packet by packet:
// each call takes at least one byte or waits for more, never more than it holds, and
// prints a number of lines bounded by the bytes it takes, whatever the entries list.
#include <cstddef>
#include <cstdint>

#include "hci/hcidecoder.h"
#include "hci/sysfile.h"
#include "link/ringbuffer.h"
#include "tests/hci/paramlines.h"

namespace {
const CmdRecordList &records()
{
    static const CmdRecordList r = SysFile::ParseText(
        "Command Name,;\nMany,,,0x0005,0x3F,,\"" + ParamLines("Z", "", 300, "0B") + "\",\"Status#1B\n" +
        ParamLines("R", "", 300, "0B") + "\",;\nEvent Name,;\nGroup,,,0x3E,0x08,,\"Sub#1B#08\nNum#1B#00\nLen[i]#1B#00\n" +
        "Data[i]#0B#00\n" + ParamLines("M", "[i]", 300, "0B") + "\",,;\n"
        "Command Name,;\nReset,,,0x0003,0x03,,,\"Status#1B#00\",;\nAdv,,,0x000A,0x08,,\"E#1B#01\nX#0B#00\",,;\n"
        "Event Name,;\nCommand Complete Event,,,0x0E,,,\"N#1B#01\nCommand_Opcode#2B#0000\nReturn_Parameter#0B#0\",,;\n"
        "Completed,,,0x13,,,\"Num#2B#00\nH[i]#2B#00\nL[i]#1B#00\nD[i]#0B#00\",,;\n"
        "Meta,,,0x3E,0x02,,\"Sub#1B#02\nNum#1B#01\nA[i]#6B#00\nLen[i]#1B#00\nData[i]#0B#00\nRssi[i]#1B#00\",,;\n"
        "Zero,,,0x3E,0x07,,\"Sub#1B#07\nNum#4B#00\nData[i]#0B#00\",,;\n"
        "ErrorCode Name,;\nSuccess,,,0x00,;\n");
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(data), int(size));
    RingBuffer ring;
    qint64 skip = 0;
    for (int pos = 0; pos < stream.size(); pos += 37) {
        ring.pushAll(stream.mid(pos, 37));
        for (;;) {
            if (skip > 0) {
                const int n = int(qMin<qint64>(skip, ring.count()));
                if (n == 0)
                    break;
                ring.read(n);
                skip -= n;
                continue;
            }
            const int held = ring.count();
            const HciDecoder::Result r = HciDecoder::DecodeRing(ring, records(), HciDecoder::Options());
            if (r.consumed == 0)
                break;
            if (r.consumed > held || r.skipMore < 0)
                __builtin_trap();
            int lines = 0;
            for (const HciDecoder::Piece &p : r.pieces)
                lines += p.text.count(QLatin1Char('\n'));
            if (lines > 4 * r.consumed + 40)
                __builtin_trap();
            ring.read(r.consumed);
            skip = r.skipMore;
        }
    }
    return 0;
}
