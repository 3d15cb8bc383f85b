/*
 * Turns register rows, a judged pack plan, MAC texts and efuse key pairs into commands on the boot
 * link. writeConfig judges the plan and the row addresses before it sends anything, then sends the
 * rows, the plan's words and MACs, and its efuse burns, in that order. Plain words end in the
 * link's write-and-verify calls, while an efuse key is burned with raw commands and compared here.
 * The first failure ends a call with a nonzero result, and words already written stay in the chip.
 */
#include "flash/regwriter.h"

#include <QRegularExpression>
#include <algorithm>

#include "app/chiptable.h"
#include "app/globals.h"
#include "app/hextext.h"
#include "app/logsink.h"
#include "app/wholefile.h"
#include "flash/cfgpack.h"
#include "flash/flashcommon.h"
#include "image/keyfiles.h"
#include "flash/packplan.h"
#include "link/bootlink.h"

using flashcommon::Reply;

namespace {
// Bits 24 to 27 switch the programming of blocks 0 to 3 and bits 16 to 19 their read-back, as
// writeEfuseKey uses them.
constexpr quint32 kEfuseEnable = 0x4000f054;
// Each block has two data registers, so blocks lie 8 bytes apart: block 2 uses 0x4000f170 and
// 0x4000f174.
constexpr quint32 kEfuseData = 0x4000f160;

}  // namespace

// The pair is ordered low word first, the order in which writeMac takes its addresses. The OTP
// choice or an OTP-only model decides before the model's own MAC place is looked at.
QPair<QString, QString> RegWriter::macRegPair(int model, bool otpSelected)
{
    if (otpSelected || Chip::otpOnly(model))
        return {kCfgRegAddrs.at(2), kCfgRegAddrs.at(3)};
    switch (Chip::macWords(model)) {
    case Chip::MacWords::OtpWindow: return {kCfgRegAddrs.at(4), kCfgRegAddrs.at(5)};
    case Chip::MacWords::FlashWindow: return {kCfgRegAddrs.at(6), kCfgRegAddrs.at(7)};
    case Chip::MacWords::FlashOffset: break;
    }
    return {kCfgRegAddrs.at(0), kCfgRegAddrs.at(1)};
}

// Separators are dropped wherever they stand, then exactly twelve digits must remain:
// "12:34:56:78:9a:bc" gives high "1234" and low "56789abc". On a false return both outputs are
// left untouched.
bool RegWriter::parseMac(const QString &text, QString *low, QString *high)
{
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("[:\\-\\s]")));
    static const QRegularExpression twelveHex(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (!twelveHex.match(t).hasMatch())
        return false;
    *high = t.left(4);
    *low = t.mid(4);
    return true;
}

// Folds the link's reply kinds into 0 or 1. `what` only names the step in the log.
int RegWriter::command(const QString &cmd, const QString &what)
{
    const Reply r = flashcommon::sendUarta(m_link, cmd);
    if (r == Reply::Ok)
        return 0;
    if (r == Reply::PortLost)
        return 1;  // named where the link saw it
    m_log.error(r == Reply::TimedOut ? QStringLiteral(" Error:%1: Receive #OK or #ER timeout!").arg(what)
                : r == Reply::NotSent    ? QStringLiteral(" Error:%1 not sent!").arg(what)
                                         : QStringLiteral(" Error:%1 refused!").arg(what));
    return 1;
}

// Cuts the digits into words of eight and writes word k at base + 4k: sixteen digits at 0x1000
// fill 0x1000 and 0x1004. The first word goes out with the address text as given, later ones with
// a computed address.
int RegWriter::writeWords(const QString &address, const QString &hexWords, bool otpSelected, const QString &column)
{
    bool ok = false;
    const quint32 base = address.toUInt(&ok, 16);
    // A length that is no multiple of 8 would leave a short last word, so the whole row is refused
    // before any of it is sent.
    if (!ok || hexWords.isEmpty() || hexWords.size() % 8 != 0) {
        m_log.error(column.isEmpty() ? QStringLiteral(" Error:Register row not valid: 0x%1 = %2").arg(address, hexWords)
                                     : QStringLiteral(" Error:Register row not valid: 0x%1 (%2)").arg(address, column));
        return 1;
    }
    for (int k = 0; k < hexWords.size() / 8; ++k) {
        const QString a = k == 0 ? address : flashcommon::hex(base + 4u * quint32(k));
        if (writeWord(a, hexWords.mid(8 * k, 8), otpSelected, column) != 0)
            return 1;
    }
    return 0;
}

int RegWriter::writeWord(const QString &address, const QString &value, bool otpSelected, const QString &column)
{
    return column.isEmpty() ? m_link.writeRegAndVerify(address, value, true, otpSelected)
                            : m_link.writeKeyRegAndVerify(address, value, column, otpSelected);
}

// The file is read completely and turned into words before the first one is sent, so an unreadable
// or empty file writes no word.
int RegWriter::writeFile(const QString &path, const QString &address, bool otpSelected)
{
    QByteArray data;
    QString why;
    bool opened = false;
    if (!WholeFile::read(path, &data, &why, &opened, ReadLimit::kImage)) {
        m_log.error(opened ? QStringLiteral(" Error:") + why : QStringLiteral(" Error:Can not open register file %1").arg(path));
        return 1;
    }
    if (data.isEmpty()) {
        m_log.error(QStringLiteral(" Error:Register file is empty: %1").arg(path));
        return 1;
    }
    // The last word is filled up with zero bytes: a file of 6 bytes is written as 8, and the upper
    // half of its second word becomes 0.
    while (data.size() % 4)
        data.append('\0');
    // Words as the chip holds them: little-endian in the file.
    QString words;
    for (int i = 0; i < data.size(); i += 4) {
        // Bytes 78 56 34 12 give "12345678". The top byte is widened to quint32 first, because a
        // byte of 0x80 or more shifted by 24 would not fit a signed int.
        const quint32 w = quint8(data[i]) | (quint8(data[i + 1]) << 8) | (quint8(data[i + 2]) << 16) |
                          (quint32(quint8(data[i + 3])) << 24);
        words += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    }
    return writeWords(address, words, otpSelected);
}

// `value` may be null when only the verdict matters, and it is left untouched when the address is
// refused.
bool RegWriter::readWordAddress(const QString &address, quint32 *value)
{
    const cfgpack::Address a = cfgpack::readAddress(address);
    if (a.kind != cfgpack::Address::Kind::Word)
        return false;
    if (value)
        *value = a.word;
    return true;
}

QString RegWriter::wordAddressProblem(const QString &address)
{
    const cfgpack::Address a = cfgpack::readAddress(address);
    switch (a.kind) {
    case cfgpack::Address::Kind::Word: return QString();
    case cfgpack::Address::Kind::NotHex:
        return QStringLiteral(" Error:Register address \"%1\" is not 1 to 8 hex digits!").arg(address);
    case cfgpack::Address::Kind::NotAligned:
        return QStringLiteral(" Error:Register address 0x%1 is not a word address (a multiple of 4)!").arg(a.text);
    // Any further kind supplies its own reason through notWord().
    default: return QStringLiteral(" Error:Register address %1 %2!").arg(a.text, a.notWord());
    }
}

bool RegWriter::wordAddressValid(const QString &address)
{
    const QString problem = wordAddressProblem(address);
    if (!problem.isEmpty())
        m_log.error(problem);
    return problem.isEmpty();
}

// `pack` may be null, which leaves only the table rows. Nothing is rolled back when a later row or
// write fails.
int RegWriter::writeConfig(const QList<RegTableRow> &rows, const packplan::PackPlan *pack, int model,
                           bool otpSelected)
{
    // Every address is checked before the first word goes out.
    if (pack && !pack->ok()) {
        m_log.error(pack->problem);
        return 1;
    }
    for (const RegTableRow &row : rows) {
        // MAC rows get their addresses from macRegPair, so only MT and AT rows have one to judge.
        if ((row.type == QLatin1String("MT") || row.type == QLatin1String("AT")) && !wordAddressValid(row.address))
            return 1;
    }
    if (rows.isEmpty() && (!pack || pack->writes.isEmpty()))
        return 0;  // nothing to write, nothing sent
    if (command(QStringLiteral("ufifo3 "), QStringLiteral("ufifo3")) != 0)
        return 1;

    for (const RegTableRow &row : rows) {
        if (row.type == QLatin1String("MT")) {
            // Blanks inside the word are allowed in the table: "1234 5678" goes out as "12345678".
            QString v = row.value.trimmed();
            v.remove(QLatin1Char(' '));
            if (m_link.writeRegAndVerify(row.address.trimmed(), v, true, otpSelected) != 0)
                return 1;
        } else if (row.type == QLatin1String("AT")) {
            if (writeFile(row.path, row.address.trimmed(), otpSelected) != 0)
                return 1;
        } else if (row.type == QLatin1String("MAC")) {
            const auto pair = macRegPair(model, otpSelected);
            if (writeMac(row.value, pair.first, pair.second, otpSelected) != 0)
                return 1;
        }
    }

    if (!pack)
        return 0;
    // The line's writes as judged: no cell is read again here. A burned efuse bit stays,
    // words can be written again: the burns come last, so a word the chip refuses ends
    // the line with nothing burned, and a device with a burned pair holds the rest of its
    // line. Within each kind the columns keep their order.
    for (const bool burns : {false, true}) {
        for (const packplan::PackWrite &w : pack->writes) {
            // The first pass skips the burns and the second skips the rest: a plan listing Efuse,
            // Words, Mac goes out as Words, Mac, Efuse.
            if ((w.kind == packplan::PackWrite::Kind::Efuse) != burns)
                continue;
            // Starts as a failure, so a kind without a case here stops the line instead of passing
            // as written.
            int r = 1;
            switch (w.kind) {
            case packplan::PackWrite::Kind::Efuse:
                r = writeEfuseKey(w.block, w.pair);
                break;
            case packplan::PackWrite::Kind::Mac:
                r = writeMacWords(w.macLowValue, w.macHighValue, w.macLow, w.macHigh, otpSelected, w.column);
                break;
            case packplan::PackWrite::Kind::Words:
                r = 0;
                // The result is part of the loop condition, so no word follows one that failed.
                for (int k = 0; k < w.words.size() && r == 0; ++k)
                    r = writeWord(flashcommon::hex(w.address + 4u * quint32(k)), w.words.at(k), otpSelected,
                                  w.column);
                break;
            }
            if (r != 0)
                return 1;
        }
    }
    return 0;
}

int RegWriter::writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr,
                        bool otpSelected)
{
    return writeMac(macText, lowAddr, highAddr, otpSelected, QString());
}

// The text is judged before any command, so a MAC that does not parse sends nothing.
int RegWriter::writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr,
                        bool otpSelected, const QString &column)
{
    QString low, high;
    if (!parseMac(macText, &low, &high)) {
        m_log.error(QStringLiteral(" Error:MAC Address is not valid!"));
        return 1;
    }
    return writeMacWords(low, high, lowAddr, highAddr, otpSelected, column);
}

// Takes a MAC already split into words, which is how a plan carries it. The chain stops at its
// first failing step, so the high word is not sent after a refused low word.
int RegWriter::writeMacWords(const QString &low, const QString &high, const QString &lowAddr,
                             const QString &highAddr, bool otpSelected, const QString &column)
{
    if (command(QStringLiteral("ufifo3 "), QStringLiteral("ufifo3")) != 0 ||
        command(QStringLiteral("etfsf "), QStringLiteral("etfsf")) != 0 ||
        command(QStringLiteral("etssf "), QStringLiteral("etssf")) != 0 ||
        writeWord(lowAddr, low, otpSelected, column) != 0 || writeWord(highAddr, high, otpSelected, column) != 0) {
        m_log.error(QStringLiteral(" write mac failed!"));
        return 1;
    }
    m_log.success(QStringLiteral("mac address write successfully"));
    return 0;
}

int RegWriter::writeEfuseKey(int block, const KeyFiles::EfusePair &pair)
{
    const quint32 first = pair.word0, second = pair.word1;  // the block's two data registers, in order
    // Judged before the first command, because a burned bit cannot be taken back.
    if (block < 0 || block > 3 || KeyFiles::judgeEfusePair(pair) != KeyFiles::EfuseProblem::None) {
        m_log.error(QStringLiteral(" Error:efuse%1 key is not valid!").arg(block));
        return 1;
    }
    const QString en = flashcommon::hex(kEfuseEnable);
    // Block 1, for example, is programmed through bit 25 and read back through bit 17.
    const QString wbit = QString::number(24 + block);
    const QString rbit = QString::number(16 + block);
    const QString a1 = flashcommon::hex(kEfuseData + 8u * quint32(block));
    const QString a2 = flashcommon::hex(kEfuseData + 8u * quint32(block) + 4u);
    const QString v1 = flashcommon::hex(first), v2 = flashcommon::hex(second);
    const QString what = QStringLiteral("efuse%1 write").arg(block);
    // Program enable, the two words, program disable (also after a failed word).
    if (command(QStringLiteral("subwr%1 %2 %2 1 ").arg(en, wbit), what) != 0)
        return 1;
    // The second word is not sent once the first has failed. The outcome is kept rather than
    // returned, since programming must still be switched off.
    const bool written = command(QStringLiteral("wrreg%1 %2 ").arg(a1, v1), what) == 0 &&
                         command(QStringLiteral("wrreg%1 %2 ").arg(a2, v2), what) == 0;
    // The command stands before the test of `written`, so short-circuiting cannot skip the program
    // disable after a failed word.
    if (command(QStringLiteral("subwr%1 %2 %2 0 ").arg(en, wbit), what) != 0 || !written)
        return 1;
    if (command(QStringLiteral("subwr%1 %2 %2 1 ").arg(en, rbit), QStringLiteral("efuse read enable")) != 0)
        return 1;
    // The buffer is emptied around both reads, so that a leftover reply is not taken for the next
    // register's value.
    BootLink::clearReceiveBuf();
    const RegRead r1 = m_link.readRegValue(a1);
    BootLink::clearReceiveBuf();
    const RegRead r2 = m_link.readRegValue(a2);
    BootLink::clearReceiveBuf();
    // Only a read-back that came whole can differ; one refused, cut or lost is no reading.
    if (!r1.ok || !r2.ok) {
        if (!m_link.portLost())
            m_log.error(QStringLiteral(" Error:efuse%1 could not be read back!").arg(block));
        return 1;
    }
    if (r1.value != first || r2.value != second) {
        m_log.error(QStringLiteral(" Error:efuse%1 read back differs!").arg(block));
        return 1;
    }
    m_log.success(QStringLiteral("efuse%1 key write successfully").arg(block));
    return 0;
}
