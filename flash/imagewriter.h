// The image writers: packed images (".hexf"/".hexo") record by record, plain HEX images
// part by part, the rows of the image table, and the RAM-run transfer. Each announces
// the transfer, sends block headers, block bytes and checksums through the command
// layer and stops at the first block the chip does not accept. The flash writers send
// the writes of a judged map of the chip (flash/chipmap.h): where each block goes is the
// map's, never worked out from an address here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "app/chiptable.h"
#include "flash/chipmap.h"
#include "image/hexpack.h"

class BootLink;
class LogSink;

struct ImageWriteOptions {
    int model = Chip::Qmx3802;  // chipVersion
    QString prefix;             // "cp" (M0), "ap" (M4), or empty
    bool lowWrite = false;      // the LW box
    bool consoleMode = false;
    QString splitSetting;       // the model's HexwriteSplit / UartrunSplit text
    bool crcCheckTail = false;  // Chip::crcCheckFlag and the IV choice at CRC_CHK: " 1" after headers
    bool otp6vChip = false;     // records in the OTP window go with a zero checksum
    bool readBackCheck = false; // "mdump" CRC check of every record (Chip::readBackAfterWrite)
    // Switches the 6 V OTP supply; 0 done. Only called for Chip::otp6vSupply models.
    std::function<int(bool)> setOtp6v;
};

// One row of the image table that takes part in a write.
struct ImageTableRow {
    int row = 0;        // 1 for the table's first row
    QString path;
    QString prefix;     // from the row's TYPE cell
    quint32 flashAddr = 0;
    quint32 runAddr = 0;
    QByteArray data;    // the file's bytes as judged before the write
};

namespace imagewriter {

// Block size for a record or part: 0 sends it whole. `defaultSize` is 4096 for
// packed images and 2048 for the RAM run.
int blockSize(const ImageWriteOptions &o, int defaultSize);
// Flash address of plain HEX part i+1 after part i at `addr` with `size` bytes.
inline quint32 nextPlainAddr(quint32 addr, quint32 size) { return quint32(chipmap::nextPlainOffset(addr, size)); }
// The "mdump" expectation: CRC-16/ARC of the bytes, low byte first, lower-case hex.
QString readBackText(const QByteArray &bytes);

}  // namespace imagewriter

class ImageWriter {
public:
    ImageWriter(BootLink &link, LogSink &log) : m_link(link), m_log(log) {}

    // The map's packed-image records, plain image parts or image table rows, as it placed them.
    int writePacked(const chipmap::ChipMap &map, const ImageWriteOptions &o);
    int writePlainHex(const chipmap::ChipMap &map, const QString &prefix);
    int writeTable(const chipmap::ChipMap &map, int model);
    int uartRun(const HexPackList &parts, const QString &runAddrText, const ImageWriteOptions &o);

    // Bytes sent as block data by the last write (for the benchmark's figures).
    qint64 bytesSent() const { return m_bytes; }

private:
    int announce(const QString &prefix, const QString &count);
    int sendBlock(const QString &header, const QString &kind, const QByteArray &block, bool checksumOn,
                  bool promptFirst);
    int readBack(const HexPackPtr &part);

    BootLink &m_link;
    LogSink &m_log;
    qint64 m_bytes = 0;
};
