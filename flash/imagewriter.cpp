/*
 * Sends image data to the boot loader as a dialogue: a count command, then for each block a
 * header, the raw bytes and a checksum. The public writers differ in how they cut the data, number
 * the blocks and fill the address fields, and share sendBlock for the exchange itself. The flash
 * writers refuse a map that was not judged. Each writer resets m_bytes at its start and sendBlock
 * adds to it. The first failure is logged and ends the write with 1; nothing is rolled back.
 */
#include "flash/imagewriter.h"

#include <QElapsedTimer>

#include "app/chiptable.h"
#include "app/globals.h"
#include "app/logsink.h"
#include "flash/flashcommon.h"
#include "image/crc16.h"
#include "link/bootlink.h"

using flashcommon::hex;

namespace imagewriter {

// Whether to cut and how large are decided apart. An OTP-only model, a non-blank setting or
// console mode with low write turns cutting on; the setting's number then counts only if it is a
// positive decimal. So "0" or "abc" with a default of 4096 gives 4096, not whole records.
int blockSize(const ImageWriteOptions &o, int defaultSize)
{
    const bool cut = Chip::otpOnly(o.model) || !o.splitSetting.trimmed().isEmpty() ||
                     (o.consoleMode && o.lowWrite);
    if (!cut)
        return 0;
    bool ok = false;
    const int n = o.splitSetting.trimmed().toInt(&ok, 10);
    return ok && n > 0 ? n : defaultSize;
}

QString readBackText(const QByteArray &bytes)
{
    const quint16 crc = crc16_update(0, bytes);
    // Padding each byte to two digits matters for the text comparison in readBack: a CRC of 0x0A5B
    // becomes "5b0a".
    return QStringLiteral("%1%2")
        .arg(crc & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(crc >> 8, 2, 16, QLatin1Char('0'));
}

}  // namespace imagewriter

int ImageWriter::announce(const QString &prefix, const QString &count)
{
    BootLink::clearReceiveBuf();
    const QString cmd = prefix + QStringLiteral("num ") + count + QLatin1Char(' ');
    WaitEnd end = WaitEnd::Found;
    if (m_link.sendCmdAndWait(cmd.toLatin1(), prefix + QStringLiteral("num"), &end) != 0) {
        // An answer that came and was no "#OK" is the chip's refusal.
        m_log.error(QStringLiteral(" Error:") +
                    failText(end == WaitEnd::Found ? WaitEnd::Refused : end, prefix + QStringLiteral("num")));
        return 1;
    }
    return 0;
}

// The header has to be accepted before any data goes out, and m_bytes grows only after the whole
// block was accepted, so bytesSent leaves out a block that failed midway.
int ImageWriter::sendBlock(const QString &header, const QString &kind, const QByteArray &block,
                           bool checksumOn, bool promptFirst)
{
    // The previous reply must have ended in the prompt before the next header goes out.
    if (promptFirst && m_link.checkPrompt() != 0) {
        m_log.error(QStringLiteral(" Error:No prompt before %1!").arg(header.trimmed()));
        return 1;
    }
    BootLink::clearReceiveBuf();
    WaitEnd end = WaitEnd::Found;
    if (m_link.sendCmdAndWait(header.toLatin1(), kind, &end) != 0) {
        m_log.error(QStringLiteral(" Error:") +
                    failText(end == WaitEnd::Found ? WaitEnd::Refused : end,
                             QStringLiteral("Block header %1").arg(header.trimmed())));
        return 1;
    }
    BlockStep step = BlockStep::Done;
    if (m_link.sendImageWithChecksum(block, checksumOn, &step) != 0) {
        m_log.error(QStringLiteral(" Error:") +
                    failText(m_link.blockEnd(step), QStringLiteral("Block %1").arg(header.trimmed())));
        return 1;
    }
    m_bytes += block.size();
    return 0;
}

// Asks the chip for a CRC over the record's address and size and compares it with one computed
// from the record's own bytes, so the data itself need not come back over the line.
int ImageWriter::readBack(const HexPackPtr &part)
{
    BootLink::clearReceiveBuf();
    const QString cmd = QStringLiteral("mdump ") + part->getAddr() + QLatin1Char(' ') + part->getSize() +
                        QStringLiteral(" c");
    if (m_link.serialWrite(cmd.toLatin1(), false, false) != 0) {
        m_log.error(QStringLiteral(" Error:") +
                    failText(m_link.writeEnd(), QStringLiteral("mdump")));
        return 1;
    }
    // The CRC follows the "C"; the prompt marks the end of the reply. A refusal ends the
    // wait at once.
    WaitEnd end = m_link.waitFor(2 * int(replyTimeout), reCrcReply, &reErPrompt);
    // The second wait makes sure the reply is complete, prompt included, before it is searched and
    // before another command follows.
    if (end == WaitEnd::Found)
        end = m_link.waitFor(replyTimeout, rePrompt);
    if (end != WaitEnd::Found) {
        m_log.error(QStringLiteral(" Error:") + failText(end, QStringLiteral("Read back check (mdump)")));
        return 1;
    }
    const QString expected = imagewriter::readBackText(part->bytes());
    if (!BootLink::replyText().contains(expected)) {
        m_log.error(QStringLiteral(" Error:Read back check failed at 0x%1!").arg(part->getAddr()));
        return 1;
    }
    m_log.info(QStringLiteral("Read back check ok: 0x%1").arg(part->getAddr()));
    return 0;
}

// Needs a judged map with at least one image record, checked before anything is sent. Once the
// announcement is accepted, every return goes through supplyOff, so a failure in the middle also
// asks for the 6 V supply to be switched off.
int ImageWriter::writePacked(const chipmap::ChipMap &map, const ImageWriteOptions &o)
{
    m_bytes = 0;
    const QList<chipmap::Write> records = map.writesOf(chipmap::Kind::Image);
    if (records.isEmpty() || !map.judged()) {
        m_log.error(QStringLiteral(" Error:The HEXF file is not valid."));
        return 1;
    }
    // The function itself is tested too, because calling an empty std::function throws.
    const bool otpModel = Chip::otp6vSupply(o.model) && o.setOtp6v;
    auto supplyOff = [&]() {
        if (otpModel)
            o.setOtp6v(false);
    };
    if (announce(o.prefix, QStringLiteral("ffffffff")) != 0)
        return 1;
    opStartTime = QTime::currentTime();

    const int split = imagewriter::blockSize(o, 4096);
    const QString tail = o.crcCheckTail ? QStringLiteral(" 1") : QString();
    const QString kind = o.prefix + QStringLiteral("bin");
    for (int i = 0; i < records.size(); ++i) {
        const chipmap::Write &w = records.at(i);
        const HexPackPtr &p = w.part;
        const QByteArray bytes = p->bytes();
        const bool otpWin = w.at.region == chipmap::Region::Otp;
        // The supply is set anew for each record before its header goes out: on for the OTP
        // region, off again for a following record outside it.
        if (otpModel && o.setOtp6v(otpWin) != 0) {
            supplyOff();
            return 1;
        }
        const bool checksumOn = !(o.otp6vChip && otpWin);
        // Records are numbered from c0 in hex, so the second is c1; all blocks of a cut record
        // share its index.
        const QString index = hex(0xC0 + i);
        if (split == 0) {
            const QString header = o.prefix + QStringLiteral("bin ") + index + QLatin1Char(' ') + map.field(w, 0, true) +
                                   QLatin1Char(' ') + p->getSize() + QLatin1Char(' ') + p->getAddr() + tail;
            if (sendBlock(header, kind, bytes, checksumOn, true) != 0) {
                supplyOff();
                return 1;
            }
        } else {
            // A 10000-byte record with a split of 4096 goes out with hex lengths 1000, 1000 and
            // 710. The flash field moves on with off, while the last address stays the record's
            // own in each header.
            for (int off = 0; off < bytes.size(); off += split) {
                const QByteArray block = bytes.mid(off, split);
                const QString header = o.prefix + QStringLiteral("bin ") + index + QLatin1Char(' ') +
                                       map.field(w, quint32(off)) + QLatin1Char(' ') + hex(block.size()) +
                                       QLatin1Char(' ') + p->getAddr() + tail;
                // The prompt is tested once per record, before its first header.
                if (sendBlock(header, kind, block, checksumOn, off == 0) != 0) {
                    supplyOff();
                    return 1;
                }
            }
        }
        if (o.readBackCheck && readBack(p) != 0) {
            supplyOff();
            return 1;
        }
    }
    supplyOff();
    opEndTime = QTime::currentTime();
    m_log.info(QStringLiteral("Write time: %1 ms").arg(opStartTime.msecsTo(opEndTime)));
    return 0;
}

// Parts go out whole, numbered in decimal from 0 in the map's order.
int ImageWriter::writePlainHex(const chipmap::ChipMap &map, const QString &prefix)
{
    m_bytes = 0;
    const QList<chipmap::Write> parts = map.writesOf(chipmap::Kind::PlainImage);
    if (parts.isEmpty() || !map.judged()) {
        m_log.error(QStringLiteral(" Error:The HEX file is not valid."));
        return 1;
    }
    if (announce(prefix, QStringLiteral("ffffffff")) != 0)
        return 1;
    for (int i = 0; i < parts.size(); ++i) {
        const chipmap::Write &w = parts.at(i);
        const QString header = prefix + QStringLiteral("bin ") + QString::number(i) + QLatin1Char(' ') +
                               map.field(w, 0) + QLatin1Char(' ') + w.part->getSize() + QLatin1Char(' ') +
                               w.part->getAddr();
        if (sendBlock(header, prefix + QStringLiteral("bin"), w.part->bytes(), true, true) != 0)
            return 1;
    }
    return 0;
}

// Cuts each row at the model's flash block boundaries, so no block sent spans two of them. The
// prefix belongs to the row, hence one announcement per row, but the block number runs on across
// rows.
int ImageWriter::writeTable(const chipmap::ChipMap &map, int model)
{
    m_bytes = 0;
    if (!map.judged()) {
        m_log.error(QStringLiteral(" Error:The image table was not judged!"));
        return 1;
    }
    const quint32 boundary = Chip::flashBlock(model);
    int blockNo = 0;
    QElapsedTimer timer;
    timer.start();
    opStartTime = QTime::currentTime();
    for (const chipmap::Write &row : map.writesOf(chipmap::Kind::TableRow)) {
        const QByteArray &data = row.data;
        if (announce(row.prefix, QStringLiteral("ffffffff")) != 0)
            return 1;
        int off = 0;
        while (off < data.size()) {
            const quint32 a = row.address + quint32(off);
            // The next boundary above a, even when a sits on one. With a boundary of 0x1000, a row
            // of 0x300 bytes at 0x1f00 is sent as 0x100 bytes up to 0x2000, then 0x200 from there.
            const quint32 next = (a / boundary + 1) * boundary;
            const int len = int(qMin<qint64>(qint64(next) - a, data.size() - off));
            const QString header = row.prefix + QStringLiteral("bin ") + QString::number(blockNo++) +
                                   QLatin1Char(' ') + map.field(row, quint32(off)) + QLatin1Char(' ') + hex(len) +
                                   QLatin1Char(' ') + hex(row.runAddress);
            if (sendBlock(header, row.prefix + QStringLiteral("bin"), data.mid(off, len), true, true) != 0)
                return 1;
            off += len;
        }
    }
    opEndTime = QTime::currentTime();
    m_log.info(QStringLiteral("Write time: %1 ms").arg(timer.elapsed()));
    return 0;
}

// All blocks are laid out before the first command, since uartrun has to name their count.
int ImageWriter::uartRun(const HexPackList &parts, const QString &runAddrText, const ImageWriteOptions &o)
{
    m_bytes = 0;
    if (parts.isEmpty()) {
        m_log.error(QStringLiteral("Error:Uart run not valid!"));
        return 1;
    }
    struct Block {
        QString len, load;
        QByteArray bytes;
    };
    QList<Block> blocks;
    const int split = imagewriter::blockSize(o, 2048);
    for (const HexPackPtr &p : parts) {
        const QByteArray bytes = p->bytes();
        if (split == 0 || bytes.size() <= split) {
            blocks.append({p->getSize(), p->getAddr(), bytes});
            continue;
        }
        // Here the load address moves with each block, unlike in writePacked: 5000 bytes at hex
        // 10000 with a split of 2048 become hex lengths 800, 800 and 388 at 10000, 10800 and
        // 11000.
        for (int off = 0; off < bytes.size(); off += split) {
            const QByteArray b = bytes.mid(off, split);
            blocks.append({hex(b.size()), hex(p->addrValue() + quint32(off)), b});
        }
    }
    // Count and index change base together: with cutting on, twenty blocks are announced as "14";
    // without it, twenty parts as "20".
    const QString count = split ? hex(blocks.size()) : QString::number(parts.size());
    BootLink::clearReceiveBuf();
    const QString run = QStringLiteral("uartrun ") + count + QLatin1Char(' ') + runAddrText + QLatin1Char(' ');
    if (m_link.sendCmdAndWait(run.toLatin1(), QStringLiteral("uartrun")) != 0) {
        m_log.error(QStringLiteral("Error:Uart run failed!"));
        return 1;
    }
    for (int i = 0; i < blocks.size(); ++i) {
        const QString index = split ? hex(i) : QString::number(i);
        const QString header = QStringLiteral("uartbin ") + index + QStringLiteral(" 0 ") + blocks.at(i).len +
                               QLatin1Char(' ') + blocks.at(i).load;
        // sendBlock has already logged the cause; the line below adds that the run as a whole
        // failed.
        if (sendBlock(header, QStringLiteral("uartbin"), blocks.at(i).bytes, true, false) != 0) {
            m_log.error(QStringLiteral("Error:Uart run failed!"));
            return 1;
        }
    }
    return 0;
}
