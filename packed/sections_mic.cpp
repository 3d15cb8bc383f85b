// Section tables with MICs: the CCM tables of the QMX3830 family (and their OAP2 form),
// the SEC_MIC table of the QMX3820 family, the block-encrypted table of the QMX3856 and
// the 16 KB-block table of QMX3820 OTA images.
#include "app/hextext.h"
#include "packed/sectiontext.h"

namespace Sections {

using namespace detail;

namespace {

constexpr quint32 kRamLo = 0x1FFF8000, kRamHi = 0x1FFFBFFF;  // run-from-OTP window
constexpr qint64 kMark30 = 0x40000000, kMark31 = 0x80000000;
const QString kOap2Magic = QStringLiteral("4f415032");

bool flashWindowPart(const HexPack &p) { return p.getAddr().startsWith(QLatin1String("110")); }

// Parts the chip reads in place: the OTP run window when running from OTP, else the
// flash window.
bool residentPart(const HexPack &p, bool otp)
{
    return otp ? inRange(p, kRamLo, kRamHi) : flashWindowPart(p);
}

QString sizeWord(const HexPack &p, qint64 mark) { return wordOf(sizeOf(p) + mark); }

CipherChoice standardCcm(EncKeyType key)
{
    if (key == EncKeyType::ChipId)
        return {CipherKind::StandardCcm, KeySource::SecKey, NonceSource::SecIv, AadSource::ChipId};
    return {CipherKind::StandardCcm, KeySource::SecKey, NonceSource::CcmNonceText, AadSource::SecMic};
}

CipherChoice blockCcm(KeySource key) { return {CipherKind::BlockCcm, key, NonceSource::IvText, AadSource::None}; }

// ---- QMX3830 family --------------------------------------------------------------

// One CCM descriptor in its full form: location, size, address, integrity.
struct CcmWords {
    QString location, size, address, integrity;
};

struct CcmTable {
    const HexPackList &parts;
    const SectionInputs &in;
    const CipherMaterial *mic;  // key types CHIP_ID and SEC_MIC
    QVector<qint64> off;
    qint64 skipped = 0;

    bool micKey() const { return in.key() == EncKeyType::ChipId || in.key() == EncKeyType::SecMic; }

    // Location is signed: the OAP2 trial table subtracts every part's room from FLA_ADDR,
    // and its words go only into the MIC.
    qint64 location(int i) const
    {
        return signedHex(in.flaAddrText) + off.at(i) - (in.otpSelected ? 0 : skipped);
    }

    CcmWords words(int i) const
    {
        const HexPack &p = *parts.at(i);
        const bool resident = residentPart(p, in.otpSelected);
        CcmWords w;
        w.location = resident ? wordOfText(p.getAddr()) : wordOf(location(i));
        w.address = wordOfText(p.getAddr());
        w.size = wordOfText(p.getSize());
        switch (in.key()) {
        case EncKeyType::EncIv: break;
        case EncKeyType::None: w.integrity = kMarker; break;
        case EncKeyType::CrcChk: w.integrity = checkWord(p); break;
        case EncKeyType::ChipId:
        case EncKeyType::SecMic: {
            qint64 mark = 0;
            bool withMic = false;
            if (in.partFlag1) {
                mark = resident ? (in.otpSelected ? kMark30 : 0) : kMark31;
                withMic = true;
            } else if (in.partFlag0) {
                mark = resident ? 0 : kMark30;
                withMic = !resident;
            }
            w.size = sizeWord(p, mark);
            w.integrity = withMic ? micText(*mic, p.bytes()) : kMarker;
            break;
        }
        }
        return w;
    }

    // The header MIC: the full descriptors of the first 33 entries in the given order,
    // over 16 bytes an image part (zero beyond the table).
    QString trialMic(const QVector<int> &order, const QVector<CcmWords> &all) const
    {
        QString table;
        for (int k = 0; k < order.size() && k < kTableEntries; ++k) {
            const CcmWords &w = all.at(order.at(k));
            table += w.location + w.size + w.address + w.integrity;
        }
        return tableMic(*mic, table, 16 * parts.size());
    }
};

SectionResult buildCcmLike(const HexPackList &parts, const SectionInputs &in, bool oap2)
{
    const QString name = writerName(oap2 ? Writer::SectionsOap2 : Writer::SectionsCcm);
    const int n = parts.size();
    if (!oap2 && n == 0)
        return SectionResult::refused(emptyImageError(name));
    SectionResult r;
    int f = 0;
    for (const HexPackPtr &p : parts) {
        if (residentPart(*p, in.otpSelected))
            ++f;
        if (!oap2 && isJumpTablePart(*p))
            r.warnings.append(kJumpTableWarning);
    }
    if (oap2)
        f = n;

    CcmTable table{parts, in, nullptr, runningOffsets(parts), 0};
    // The generator writes the parts in file order: offsets and the skipped room are
    // those of the file, whichever entry goes first.
    table.skipped = skippedSize(parts, f);
    std::optional<CipherMaterial> m;
    if (table.micKey()) {
        QString error;
        m = material(standardCcm(in.key()), in, &error);
        if (!m)
            return SectionResult::refused(error);
        table.mic = &*m;
    }
    const QVector<int> order = runPartFirst(parts, in.runAddrText);
    // Location words the section carries must not go below zero; the OAP2
    // form without OTP carries none (its trial table's words only feed the MIC).
    if (!oap2 || in.otpSelected) {
        for (int i : order) {
            const HexPack &p = *parts.at(i);
            if (!residentPart(p, in.otpSelected) && table.location(i) < 0)
                return SectionResult::refused(negativeOffsetError(name, p));
        }
    }

    // Each part's words (and MIC) once, for the table MIC and the descriptors.
    QVector<CcmWords> all;
    all.reserve(n);
    for (int i = 0; i < n; ++i)
        all.append(table.words(i));
    if (oap2) {
        r.text = kOap2Magic;
        if (table.micKey())
            r.text += table.trialMic(order, all);
    } else {
        r.text = wordOf(n) + (table.micKey() ? table.trialMic(order, all) : kMarker);
        QString run = parts.first()->getAddr();
        if (n > 1 && f != 0) {
            QString low = QStringLiteral("1fffc000"), boot;
            for (const HexPackPtr &p : parts) {
                if (inRange(*p, kRamLo, kRamHi) && addrOf(*p) < low.toUInt(nullptr, 16))
                    low = p->getAddr();
                if (inRange(*p, 0x1FFF0000, 0x1FFF2000))
                    boot = p->getAddr();
            }
            run = boot.isEmpty() ? low : boot;
        }
        r.text += wordOfText(run) + kMarker;
    }
    for (int i : order) {
        const CcmWords &w = all.at(i);
        if (oap2)
            r.text += (in.otpSelected ? w.location : QString()) + w.size + w.integrity;
        else
            r.text += w.location + w.size + w.address + w.integrity;
    }
    bool otherMet = false;
    for (const HexPackPtr &p : parts)
        otherMet = otherMet || !residentPart(*p, in.otpSelected);
    if (in.otpSelected)
        r.flashPartCount = n > 0 ? 0 : f;
    else
        r.flashPartCount = (!oap2 && otherMet) ? 0 : f;
    r.ok = true;
    return r;
}

// ---- block-counting MIC tables ------------------------------------------------------

// How a block-MIC entry's size word is marked and whether it carries the tag.
struct Marking {
    qint64 mark = 0;
    bool tag = false;
};

}  // namespace

SectionResult buildSectionsCcm(const HexPackList &parts, const SectionInputs &in)
{
    return buildCcmLike(parts, in, false);
}

SectionResult buildSectionsOap2(const HexPackList &parts, const SectionInputs &in)
{
    return buildCcmLike(parts, in, true);
}

SectionResult buildSectionsSecMic(const HexPackList &fileParts, const SectionInputs &in)
{
    const QString name = writerName(Writer::SectionsSecMic);
    const int n = fileParts.size();
    if (n == 0)
        return SectionResult::refused(emptyImageError(name));
    if (n > partLimit(Writer::SectionsSecMic, in.keyType))
        return SectionResult::refused(tooManyPartsError(name, n));
    QString error;
    const auto m = material(blockCcm(KeySource::SecKey), in, &error);
    if (!m)
        return SectionResult::refused(error);

    SectionResult r;
    HexPackList parts = fileParts;
    int f = 0;
    for (const HexPackPtr &p : parts)
        if (flashWindowPart(*p))
            ++f;
    const bool ota = in.ota();
    // The generator writes the boot parts in the order of its own three passes.
    if (ota) {
        QStringList passes = {QStringLiteral("1fff0000"), QStringLiteral("1fff1838")};
        if (!in.bootThirdPassAddress.isEmpty())
            passes << in.bootThirdPassAddress;
        reorderPasses(parts, passes, &r.warnings);
    }
    const int entry = n == 1 ? 0 : (f != 0 ? (f == n ? 0 : entryPosition(f + 1, n, &r.warnings))
                                           : entryPosition(1, n, &r.warnings));
    const QString entryWord = wordOfText(parts.at(entry)->getAddr());

    // In "No OTA" the run part's entry goes first while the generator writes the parts in
    // file order; offsets stay those of the file.
    QVector<int> order;
    if (ota) {
        if (n > 1)
            order.append(1);
        for (int i = 0; i < n; ++i)
            if (i != 1)
                order.append(i);
    } else {
        order = runPartFirst(parts, in.runAddrText);
    }
    const QVector<qint64> off = runningOffsets(parts);
    const qint64 skipped = skippedSize(parts, f);
    // "No OTA": the base the generator places the application at, APP_ADDR when it is filled.
    const QString baseText = in.appAddrText.isEmpty() ? in.flaAddrText : in.appAddrText;
    const qint64 base = ota ? (in.tovra() ? 0x4000 : 0x5000) : signedHex(baseText);
    const bool qmx3820 = in.chipVersion == Qmx3820;

    QString table;
    bool otherMet = false;
    for (int i : order) {
        const HexPack &p = *parts.at(i);
        const bool window = flashWindowPart(p);
        Marking mk;
        if (in.partFlag1)
            mk = {window ? 0 : kMark31, true};
        else if (in.partFlag0 && qmx3820 && ota)
            mk = {kMark30, true};
        else if (in.partFlag0 && qmx3820)
            mk = {window ? 0 : kMark30, !window};
        if (window) {
            table += wordOf(qint64(addrOf(p)) - 0x11000000);
        } else {
            otherMet = true;
            if (base + off.at(i) - skipped < 0)
                return SectionResult::refused(negativeOffsetError(name, p));
            table += wordOf(base + off.at(i) - skipped);
        }
        table += sizeWord(p, mk.mark) + wordOfText(p.getAddr()) + (mk.tag ? micText(*m, p.bytes()) : kMarker);
    }
    r.text = wordOf(n) + tableMic(*m, table, 16 * n) + entryWord + kMarker + HexText::FfFillText() + table;
    r.flashPartCount = (!ota && f != 0 && otherMet) ? 0 : f;
    r.ok = true;
    return r;
}

SectionResult buildSectionsBlockEnc(const HexPackList &parts, const SectionInputs &in)
{
    const QString name = writerName(Writer::SectionsBlockEnc);
    const int n = parts.size();
    const bool secMic = in.key() == EncKeyType::SecMic;
    if (n == 0)
        return SectionResult::refused(emptyImageError(name));
    if (secMic && n > partLimit(Writer::SectionsBlockEnc, in.keyType))
        return SectionResult::refused(tooManyPartsError(name, n));
    std::optional<CipherMaterial> m;
    if (secMic) {
        QString error;
        m = material(blockCcm(KeySource::SecKey), in, &error);
        if (!m)
            return SectionResult::refused(error);
    }
    const bool otp = in.otpSelected;
    SectionResult r;
    int f = 0;
    for (const HexPackPtr &p : parts)
        if (residentPart(*p, otp))
            ++f;
    int entry = 1;
    if (n == 1)
        entry = 0;
    else if (f > 0)
        entry = f == n ? 0 : (otp ? n - 2 : f + 1);
    entry = entryPosition(entry, n, &r.warnings);

    const QVector<qint64> off = runningOffsets(parts);
    const qint64 skipped = otp ? 0 : skippedSize(parts, f);
    const qint64 base = signedHex(in.flaAddrText);
    QString table;
    bool otherMet = false;
    for (int i : runPartFirst(parts, in.runAddrText)) {
        const HexPack &p = *parts.at(i);
        const bool window = residentPart(p, otp);
        if (window) {
            table += wordOfText(p.getAddr());
        } else {
            otherMet = true;
            if (base + off.at(i) - skipped < 0)
                return SectionResult::refused(negativeOffsetError(name, p));
            table += wordOf(base + off.at(i) - skipped);
        }
        switch (in.key()) {
        case EncKeyType::SecMic: {
            Marking mk;
            if (in.partFlag1)
                mk = {window ? 0 : kMark31, true};
            else if (in.partFlag0)
                mk = {window ? 0 : kMark30, !window};
            table += sizeWord(p, mk.mark) + wordOfText(p.getAddr()) + (mk.tag ? micText(*m, p.bytes()) : kMarker);
            break;
        }
        case EncKeyType::CrcChk: table += wordOfText(p.getSize()) + wordOfText(p.getAddr()) + checkWord(p); break;
        case EncKeyType::None: table += wordOfText(p.getSize()) + wordOfText(p.getAddr()) + kMarker; break;
        default: table += wordOfText(p.getSize()) + wordOfText(p.getAddr()); break;
        }
    }
    r.text = wordOf(n) + (secMic ? tableMic(*m, table, 16 * n) : kMarker) + wordOfText(parts.at(entry)->getAddr()) +
             kMarker + table;
    r.flashPartCount = (otp || otherMet) ? 0 : f;
    r.ok = true;
    return r;
}

SectionResult buildSectionsHex16(const HexPackList &parts, const SectionInputs &in)
{
    std::optional<CipherMaterial> m;
    if (in.key() == EncKeyType::SecMic) {
        QString error;
        m = material(blockCcm(KeySource::OtaSecKey), in, &error);
        if (!m)
            return SectionResult::refused(error);
    }
    return windowedSegmentList(parts, in, Writer::SectionsHex16, flashWindowPart,
                               [&m](const HexPack &p) { return m ? micText(*m, p.bytes()) : checkWord(p); });
}

}  // namespace Sections
