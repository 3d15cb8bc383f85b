#include "flash/regwriter.h"

#include <QRegularExpression>
#include <algorithm>

#include "app/chiptable.h"
#include "app/globals.h"
#include "app/hextext.h"
#include "app/logsink.h"
#include "app/wholefile.h"
#include "flash/flashcommon.h"
#include "image/keyfiles.h"
#include "link/bootlink.h"

using flashcommon::Reply;

namespace {
constexpr quint32 kEfuseEnable = 0x4000f054;
constexpr quint32 kEfuseData = 0x4000f160;

// How the log and the refusals name a pack column: its header, or its address cell
// when the header is empty.
QString columnName(const CfgPackRow &row)
{
    return row.name.isEmpty() ? row.address : row.name;
}

QString columnRef(const CfgPackRow &row)
{
    return QStringLiteral("%1 (%2-%3)").arg(columnName(row), row.address, row.end);
}

// The key area of the flash-offset chips: the image's key-check block and the sec file's
// columns lie from 0x2800 on; the second boot block starts at 0x3000.
constexpr quint32 kKeyAreaStart = 0x2800;
constexpr quint32 kKeyAreaEnd = 0x3000;

// Flash words are addressed by offset or through the flash window (0x11000000 on).
quint32 flashOffset(quint32 address)
{
    return address >= 0x11000000u && address < 0x12000000u ? address - 0x11000000u : address;
}

// The widths of the key area's columns: sec key 8 bytes, plaintext, MIC and IV 16 each,
// the OTA ones alike (the sec file's layout; the QMX3856 file puts its MIC and IV at
// 0x2810 and 0x2820 with the same widths).
int keyColumnBytes(quint32 offset)
{
    switch (offset) {
    case 0x2808: case 0x2908: return 8;
    case 0x2810: case 0x2820: case 0x2830: case 0x2910: case 0x2920: return 16;
    default: return -1;
    }
}

// The bytes a words column puts into the chip: the text's bytes of an "S" column, the
// digits' bytes otherwise, in whole words either way.
qint64 columnBytes(const CfgPackRow &row)
{
    const qint64 bytes = row.end == QLatin1String("S") ? row.value.size() : (qint64(row.value.size()) + 1) / 2;
    return (bytes + 3) / 4 * 4;
}
}  // namespace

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

int RegWriter::writeWords(const QString &address, const QString &hexWords, bool otpSelected, const QString &column)
{
    bool ok = false;
    const quint32 base = address.toUInt(&ok, 16);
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

int RegWriter::writeFile(const QString &path, const QString &address, bool otpSelected)
{
    QByteArray data;
    QString why;
    bool opened = false;
    if (!WholeFile::read(path, &data, &why, &opened)) {
        m_log.error(opened ? QStringLiteral(" Error:") + why : QStringLiteral(" Error:Can not open register file %1").arg(path));
        return 1;
    }
    if (data.isEmpty()) {
        m_log.error(QStringLiteral(" Error:Register file is empty: %1").arg(path));
        return 1;
    }
    while (data.size() % 4)
        data.append('\0');
    // Words as the chip holds them: little-endian in the file.
    QString words;
    for (int i = 0; i < data.size(); i += 4) {
        const quint32 w = quint8(data[i]) | (quint8(data[i + 1]) << 8) | (quint8(data[i + 2]) << 16) |
                          (quint32(quint8(data[i + 3])) << 24);
        words += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    }
    return writeWords(address, words, otpSelected);
}

bool RegWriter::isKeyTag(const QString &address)
{
    const QString a = address.trimmed().toUpper();
    return a == QLatin1String("FFF0") || a == QLatin1String("FFF1");
}

RegWriter::PackRowKind RegWriter::columnKind(const QString &address)
{
    if (address.isEmpty() || isKeyTag(address))
        return PackRowKind::Skipped;
    const QString addr = address.toUpper();
    if (addr.size() == 8 && addr.startsWith(QLatin1String("FFFFFF0")) && addr.at(7) >= QLatin1Char('0')
        && addr.at(7) <= QLatin1Char('3'))
        return PackRowKind::EfuseKey;
    if (address == QLatin1String("4000"))
        return PackRowKind::Mac;
    return PackRowKind::Words;
}

RegWriter::PackRowKind RegWriter::packRowKind(const CfgPackRow &row)
{
    return row.value.isEmpty() ? PackRowKind::Skipped : columnKind(row.address);
}

bool RegWriter::readWordAddress(const QString &address, quint32 *value)
{
    const QString a = address.trimmed();
    if (a.isEmpty() || a.size() > 8 || !HexText::IsHexDigits(a))
        return false;
    const quint32 v = a.toUInt(nullptr, 16);
    if (v % 4 != 0)
        return false;
    if (value)
        *value = v;
    return true;
}

QString RegWriter::wordAddressProblem(const QString &address)
{
    const QString a = address.trimmed();
    if (readWordAddress(a))
        return QString();
    if (a.isEmpty() || a.size() > 8 || !HexText::IsHexDigits(a))
        return QStringLiteral(" Error:Register address \"%1\" is not 1 to 8 hex digits!").arg(address);
    return QStringLiteral(" Error:Register address 0x%1 is not a word address (a multiple of 4)!").arg(a);
}

QString RegWriter::packValueProblem(const CfgPackRow &row)
{
    QString form;
    switch (packRowKind(row)) {
    case PackRowKind::Skipped:
        return QString();
    case PackRowKind::EfuseKey:
        // Burned bits stay: a cell typed with a digit less is no efuse value, even where
        // the reader's padding would make one of it.
        if (row.typedSize >= 0 && row.typedSize != 16) {
            form = QStringLiteral("16 hex digits");
            break;
        }
        switch (KeyFiles::judgeEfuseValue(row.value)) {
        case KeyFiles::EfuseProblem::None: break;
        case KeyFiles::EfuseProblem::NotSixteenHexDigits: form = QStringLiteral("16 hex digits"); break;
        default: form = QStringLiteral("a valid efuse pair (an odd number of one bits, word 1 at most 3FFFFFFF)");
        }
        break;
    case PackRowKind::Mac:
        if (!HexText::IsHexDigits(QString(row.value).remove(QLatin1Char(':')), 12))
            form = QStringLiteral("12 hex digits");
        break;
    case PackRowKind::Words:
        if (row.end == QLatin1String("S")) {
            // A text goes as the hex digits of its bytes; a control character in it is a
            // broken line of the file, not a character of the value, and a character
            // outside Latin-1 has no byte to go as.
            const bool control = std::any_of(row.value.cbegin(), row.value.cend(),
                                             [](QChar c) { return c.category() == QChar::Other_Control; });
            const bool wide = std::any_of(row.value.cbegin(), row.value.cend(),
                                          [](QChar c) { return c.unicode() > 0xFF; });
            if (control)
                form = QStringLiteral("a text without control characters");
            else if (wide)
                form = QStringLiteral("a text of Latin-1 characters only");
        } else if (!HexText::IsHexDigits(row.value)) {
            form = QStringLiteral("hex digits only");
        }
        break;
    }
    if (form.isEmpty())
        return QString();
    return QStringLiteral(" Error:The pack column %1 does not hold %2!").arg(columnRef(row), form);
}

QString RegWriter::packLineProblem(const QList<CfgPackRow> &line)
{
    // Where each written column starts: a column may not run into the next one.
    QList<quint32> starts;
    for (const CfgPackRow &r : line) {
        quint32 a = 0;
        const PackRowKind kind = columnKind(r.address);
        if ((kind == PackRowKind::Words || kind == PackRowKind::Mac) && readWordAddress(r.address, &a))
            starts << flashOffset(a);
    }
    for (const CfgPackRow &r : line) {
        const PackRowKind kind = columnKind(r.address);
        if (kind == PackRowKind::Skipped)
            continue;
        // An empty cell would leave this chip without the column's value (the one before
        // it stays in the chip) and still count as written.
        if (r.value.isEmpty())
            return QStringLiteral(" Error:The pack column %1 is empty!").arg(columnRef(r));
        QString problem = kind == PackRowKind::Words ? wordAddressProblem(r.address) : QString();
        if (problem.isEmpty())
            problem = packValueProblem(r);
        if (!problem.isEmpty())
            return problem;
        if (kind != PackRowKind::Words)
            continue;
        quint32 a = 0;
        readWordAddress(r.address, &a);
        const quint32 start = flashOffset(a);
        qint64 room = keyColumnBytes(start);
        for (quint32 next : qAsConst(starts)) {
            if (next > start && (room < 0 || next - start < room))
                room = next - start;
        }
        if (start >= kKeyAreaStart && start < kKeyAreaEnd && (room < 0 || kKeyAreaEnd - start < room))
            room = kKeyAreaEnd - start;
        if (room >= 0 && columnBytes(r) > room)
            return QStringLiteral(" Error:The pack column %1 is wider than the %2 bytes it has!")
                .arg(columnRef(r))
                .arg(room);
    }
    return QString();
}

bool RegWriter::wordAddressValid(const QString &address)
{
    const QString problem = wordAddressProblem(address);
    if (!problem.isEmpty())
        m_log.error(problem);
    return problem.isEmpty();
}

int RegWriter::writeConfig(const QList<RegTableRow> &rows, const QList<CfgPackRow> *packLine, int model,
                           bool otpSelected)
{
    // Every address is checked before the first word goes out.
    bool packHasRows = false;
    if (packLine) {
        const QString problem = packLineProblem(*packLine);
        if (!problem.isEmpty()) {
            m_log.error(problem);
            return 1;
        }
        for (const CfgPackRow &r : *packLine)
            packHasRows = packHasRows || packRowKind(r) != PackRowKind::Skipped;
    }
    for (const RegTableRow &row : rows) {
        if ((row.type == QLatin1String("MT") || row.type == QLatin1String("AT")) && !wordAddressValid(row.address))
            return 1;
    }
    if (rows.isEmpty() && !packHasRows)
        return 0;  // nothing to write, nothing sent
    if (command(QStringLiteral("ufifo3 "), QStringLiteral("ufifo3")) != 0)
        return 1;

    for (const RegTableRow &row : rows) {
        if (row.type == QLatin1String("MT")) {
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

    if (!packLine)
        return 0;
    for (const CfgPackRow &r : *packLine) {
        const PackRowKind kind = packRowKind(r);
        if (kind == PackRowKind::Skipped)
            continue;
        const QString addr = r.address.toUpper();
        if (kind == PackRowKind::EfuseKey) {
            KeyFiles::EfusePair pair;
            if (KeyFiles::judgeEfuseValue(r.value, &pair) != KeyFiles::EfuseProblem::None) {
                m_log.error(QStringLiteral(" Error:efuse%1 key is not valid!").arg(addr.at(7)));
                return 1;
            }
            if (writeEfuseKey(addr.at(7).digitValue(), pair) != 0)
                return 1;
        } else if (kind == PackRowKind::Mac) {
            const auto pair = macRegPair(model, otpSelected);
            if (writeMac(r.value, pair.first, pair.second, otpSelected, columnName(r)) != 0)
                return 1;
        } else {
            const QString words = r.end == QLatin1String("S")
                                      ? QString::fromLatin1(r.value.toLatin1().toHex())
                                      : r.value;
            const QString padded = words.leftJustified((words.size() + 7) / 8 * 8, QLatin1Char('0'));
            if (writeWords(r.address, padded, otpSelected, columnName(r)) != 0)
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

int RegWriter::writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr,
                        bool otpSelected, const QString &column)
{
    QString low, high;
    if (!parseMac(macText, &low, &high)) {
        m_log.error(QStringLiteral(" Error:MAC Address is not valid!"));
        return 1;
    }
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
    if (block < 0 || block > 3 || KeyFiles::judgeEfusePair(pair) != KeyFiles::EfuseProblem::None) {
        m_log.error(QStringLiteral(" Error:efuse%1 key is not valid!").arg(block));
        return 1;
    }
    const QString en = flashcommon::hex(kEfuseEnable);
    const QString wbit = QString::number(24 + block);
    const QString rbit = QString::number(16 + block);
    const QString a1 = flashcommon::hex(kEfuseData + 8u * quint32(block));
    const QString a2 = flashcommon::hex(kEfuseData + 8u * quint32(block) + 4u);
    const QString v1 = flashcommon::hex(first), v2 = flashcommon::hex(second);
    const QString what = QStringLiteral("efuse%1 write").arg(block);
    // Program enable, the two words, program disable (also after a failed word).
    if (command(QStringLiteral("subwr%1 %2 %2 1 ").arg(en, wbit), what) != 0)
        return 1;
    const bool written = command(QStringLiteral("wrreg%1 %2 ").arg(a1, v1), what) == 0 &&
                         command(QStringLiteral("wrreg%1 %2 ").arg(a2, v2), what) == 0;
    if (command(QStringLiteral("subwr%1 %2 %2 0 ").arg(en, wbit), what) != 0 || !written)
        return 1;
    if (command(QStringLiteral("subwr%1 %2 %2 1 ").arg(en, rbit), QStringLiteral("efuse read enable")) != 0)
        return 1;
    BootLink::clearReceiveBuf();
    const RegRead r1 = m_link.readRegValue(a1);
    BootLink::clearReceiveBuf();
    const RegRead r2 = m_link.readRegValue(a2);
    BootLink::clearReceiveBuf();
    if (!r1.ok || !r2.ok || r1.value != first || r2.value != second) {
        m_log.error(QStringLiteral(" Error:efuse%1 read back differs!").arg(block));
        return 1;
    }
    m_log.success(QStringLiteral("efuse%1 key write successfully").arg(block));
    return 0;
}
