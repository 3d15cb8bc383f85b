/*
 * Answers questions about a chip model from one constant table, kRows, so that callers need to
 * hold only a model index. Every query that takes an index ends in row(), which turns an index
 * outside the table into null; most get there through ask(), which then returns the default its
 * caller passed. A few answers combine a trait with something known only at run time, such as the
 * OTP choice or the 6 V mark. The table is fixed at compile time, so the queries need no set-up
 * call and no order.
 */
#include "app/chiptable.h"

namespace Chip {

namespace {

constexpr quint32 k16K = 0x4000;
constexpr quint32 k64K = 0x10000;
constexpr quint32 kFlash = 0x11000000;
constexpr quint32 kFlash3860 = 0x10000000;
constexpr Window kNone{0, 0};
// OTP images of the QMX3856 and the OTP-only models go to 0x1FFF8000 (16 KB); the RAM
// below it takes their other records. The 6 V models' OTP window is 0x20000 (8 KB).
constexpr Window kOtpHigh{0x1FFF8000, 0x4000};
// Ends at 0x1FFF8000 (0x1FFE0000 + 0x18000), exactly where kOtpHigh begins, so the two windows
// touch without overlapping.
constexpr Window kRamHigh{0x1FFE0000, 0x18000};
constexpr Window kOtp6v{0x20000, 0x2000};

// clang-format off
constexpr Row kRows[kModelCount] = {
//   model    name       family           otp             rdrev  flashBlock lowFlash flashSetup statusUnlock clock48 lineFeed wholeFlash readBack dmaGate crcFlag plainHexRun   fct    fctMerge efuse  secured buttonCopies otp6vCommand                  macWords                 uartrun  hexwrite flashWindow imageWindow otp ram
    {Qmx3802, "QMX3802", Family::Qmx3802, Otp::None,      false, k64K,      false,   false,     false,       false,  false,   false,     false,   false,  false,  "1FFF4000",   false, false,   false, false,  false,       Otp6vCommand::Never,          MacWords::FlashOffset,   "",      "", kFlash, 0, kNone, kNone},
    {Qmx3812, "QMX3812", Family::Qmx3802, Otp::None,      true,  k64K,      false,   false,     false,       true,   false,   false,     false,   false,  false,  "1FFF4800",   true,  true,    false, false,  true,        Otp6vCommand::Never,          MacWords::FlashOffset,   "",      "", kFlash, 0, kNone, kNone},
    {Qmx3820, "QMX3820", Family::Qmx3820, Otp::None,      true,  k16K,      true,    true,      true,        true,   false,   false,     false,   false,  false,  nullptr,      true,  true,    true,  true,   true,        Otp6vCommand::Never,          MacWords::FlashOffset,   "",      "", kFlash, 0, kNone, kNone},
    {Qmx3822, "QMX3822", Family::Qmx3820, Otp::None,      true,  k16K,      true,    true,      true,        true,   false,   false,     false,   false,  false,  nullptr,      true,  true,    true,  true,   true,        Otp6vCommand::Never,          MacWords::FlashOffset,   "",      "", kFlash, 0, kNone, kNone},
    {Qmx3856, "QMX3856", Family::Qmx3856, Otp::Chosen,    true,  k64K,      false,   false,     false,       false,  false,   false,     false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::Never,          MacWords::FlashOffset,   "4096",  "4096", kFlash, 0, kOtpHigh, kRamHigh},
    {Qmx3830, "QMX3830", Family::Qmx3830, Otp::Only,      true,  k64K,      false,   false,     false,       false,  false,   false,     false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::Never,          MacWords::FlashOffset,   "2048",  "4096", 0, 0, kOtpHigh, kRamHigh},
    {Qmx3860, "QMX3860", Family::Qmx3860, Otp::None,      true,  k16K,      true,    true,      false,       true,   true,    false,     false,   true,   true,   nullptr,      true,  false,   false, false,  true,        Otp6vCommand::Never,          MacWords::FlashOffset,   "",      "", kFlash, kFlash3860, kNone, kNone},
    {Qmx3833, "QMX3833", Family::Qmx3830, Otp::Only,      true,  k64K,      false,   false,     false,       false,  true,    false,     false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::Never,          MacWords::FlashOffset,   "2048",  "4096", 0, 0, kOtpHigh, kRamHigh},
    {Qmx3836, "QMX3836", Family::Qmx3836, Otp::SixVolt,   true,  k64K,      false,   false,     false,       false,  false,   true,      false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::WhenMarked,     MacWords::OtpWindow,     "2048",  "2048", kFlash, 0, kOtp6v, kNone},
    {Qmx3835, "QMX3835", Family::Qmx3836, Otp::SixVolt,   true,  k64K,      false,   false,     false,       false,  false,   true,      false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::WhenMarked,     MacWords::FlashWindow,   "2048",  "2048", kFlash, 0, kOtp6v, kNone},
    {Qmx3810, "QMX3810", Family::Qmx3836, Otp::SixVolt,   true,  k64K,      false,   false,     false,       false,  false,   true,      false,   false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::Always,         MacWords::OtpWindow,     "2048",  "2048", kFlash, 0, kOtp6v, kNone},
    {Qmx3800, "QMX3800", Family::Qmx3836, Otp::SixVolt,   true,  k64K,      false,   false,     false,       false,  false,   true,      true,    false,  false,  nullptr,      false, false,   false, true,   false,       Otp6vCommand::Never,          MacWords::OtpWindow,     "2048",  "2048", kFlash, 0, kOtp6v, kNone},
};
// clang-format on

// Each row sits at its own model's index, so an index finds its row directly.
constexpr bool rowsInOrder()
{
    // If kModelCount grows without a new row, the spare entry is zero-filled: its model reads 0,
    // which is not its index, so the check fails for a missing row too.
    for (int i = 0; i < kModelCount; ++i)
        if (int(kRows[i].model) != i)
            return false;
    return true;
}
// row() indexes without comparing the model field, so a misplaced row would hand one model the
// traits of another; this stops the build instead.
static_assert(rowsInOrder(), "the chip table's rows are in model-index order");

// T is deduced from the member pointer and from the default, and both must agree. A nullptr or a
// plain 0 does not match const char * or quint32, which is why such calls name T themselves.
template <typename T>
T ask(int model, T Row::*trait, T none)
{
    const Row *r = row(model);
    return r ? r->*trait : none;
}

}  // namespace

const Row *row(int model)
{
    // Negative indexes and those from 12 up give null. The pointer leads into the static table, so
    // it stays valid and must not be freed.
    return model >= 0 && model < kModelCount ? &kRows[model] : nullptr;
}

QString name(int model)
{
    const Row *r = row(model);
    return r ? QString::fromLatin1(r->name) : QString();
}

const QStringList &names()
{
    // Built on the first call and kept, so the returned reference stays valid between calls. An
    // entry's position equals its model index because the rows are held in that order.
    static const QStringList all = [] {
        QStringList n;
        for (const Row &r : kRows)
            n << QString::fromLatin1(r.name);
        return n;
    }();
    return all;
}

Family familyOf(int model) { return ask(model, &Row::family, Family::Unknown); }

bool otpOnly(int model) { return ask(model, &Row::otp, Otp::None) == Otp::Only; }

bool otpChoice(int model)
{
    // Otp::Only gives false like Otp::None: with a single place for the program there is nothing
    // to choose.
    const Otp otp = ask(model, &Row::otp, Otp::None);
    return otp == Otp::Chosen || otp == Otp::SixVolt;
}

// The selection counts only where there is a choice: QMX3830 gives true even without it, QMX3856
// only with it, and QMX3802 false even with it.
bool programsOtp(int model, bool otpSelected) { return otpOnly(model) || (otpChoice(model) && otpSelected); }

// Narrower than programsOtp(): QMX3836 with OTP selected programs OTP but gives false here,
// because the SixVolt models are left out of this set-up.
bool needsOtpSetup(int model, bool otpSelected)
{
    const Otp otp = ask(model, &Row::otp, Otp::None);
    return otp == Otp::Only || (otp == Otp::Chosen && otpSelected);
}

bool otp6vSupply(int model) { return ask(model, &Row::otp, Otp::None) == Otp::SixVolt; }

// QMX3836 needs the mark, QMX3810 gives true without it, and QMX3800 gives false either way
// although otp6vSupply() is true for it.
bool sendsOtp6vCommand(int model, bool sixVoltMark)
{
    const Otp6vCommand c = ask(model, &Row::otp6vCommand, Otp6vCommand::Never);
    return c == Otp6vCommand::Always || (c == Otp6vCommand::WhenMarked && sixVoltMark);
}

// For the WhenMarked models this is the exact opposite of sendsOtp6vCommand(), so one of the two
// applies at each handshake. For the Always and Never models it stays false.
bool needsOtpMode(int model, bool sixVoltMark)
{
    return ask(model, &Row::otp6vCommand, Otp6vCommand::Never) == Otp6vCommand::WhenMarked && !sixVoltMark;
}

bool answersRdrev(int model) { return ask(model, &Row::answersRdrev, false); }

QString writeWord(int model)
{
    const Row *r = row(model);
    // An index without a row gets "wrrsd" although answersRdrev() is false for it, so the word
    // cannot be derived from that query. Of the known models only QMX3802 gives "write".
    return r && !r->answersRdrev ? QStringLiteral("write") : QStringLiteral("wrrsd");
}

// The default is the larger block; 0x10000 is a multiple of 0x4000, so an address aligned to it
// also fits the smaller block.
quint32 flashBlock(int model) { return ask(model, &Row::flashBlock, k64K); }
bool lowFlashStart(int model) { return ask(model, &Row::lowFlashStart, false); }
bool flashSetup(int model) { return ask(model, &Row::flashSetup, false); }
// Separate from flashSetup(): QMX3860 needs the set-up commands but not this unlock.
bool flashStatusUnlock(int model) { return ask(model, &Row::flashStatusUnlock, false); }
bool clock48AtFastRates(int model) { return ask(model, &Row::clock48AtFastRates, false); }
bool lineFeed(int model) { return ask(model, &Row::lineFeed, false); }

bool wholeRecordAddress(int model, bool otpSelected)
{
    // QMX3836 keeps whole addresses for flash and OTP alike, while QMX3856 does so only when OTP
    // is selected.
    return programsOtp(model, otpSelected) || ask(model, &Row::wholeFlashAddress, false);
}

bool readBackAfterWrite(int model) { return ask(model, &Row::readBackAfterWrite, false); }
bool dmaClockGate(int model) { return ask(model, &Row::dmaClockGate, false); }
bool crcCheckFlag(int model) { return ask(model, &Row::crcCheckFlag, false); }

QString plainHexRunAddr(int model)
{
    const char *a = ask<const char *>(model, &Row::plainHexRunAddr, nullptr);
    // A model that refuses plain images and an index without a row both come out empty here;
    // known() tells them apart.
    return a ? QString::fromLatin1(a) : QString();
}

bool fctSwitch(int model) { return ask(model, &Row::fctSwitch, false); }
// Not implied by fctSwitch(): QMX3860 takes the switch, yet its merge write does not send it
// first.
bool fctSwitchOnMerge(int model) { return ask(model, &Row::fctSwitchOnMerge, false); }
bool efuseKeys(int model) { return ask(model, &Row::efuseKeys, false); }
bool securedImages(int model) { return ask(model, &Row::securedImages, false); }
bool namesButtonBlockCopies(int model) { return ask(model, &Row::namesButtonBlockCopies, false); }
// The default is also a real answer of several models, so the result does not show whether the
// index has a row.
MacWords macWords(int model) { return ask(model, &Row::macWords, MacWords::FlashOffset); }
quint32 flashWindow(int model) { return ask<quint32>(model, &Row::flashWindow, 0); }
// Set only for QMX3860, whose images run from 0x10000000 while flashWindow() gives 0x11000000 for
// the same flash.
quint32 imageFlashWindow(int model) { return ask<quint32>(model, &Row::imageFlashWindow, 0); }
Window otpWindow(int model) { return ask(model, &Row::otpSpan, kNone); }
Window ramWindow(int model) { return ask(model, &Row::ramSpan, kNone); }

// The two split defaults are independent: QMX3830 gets 2048 here and 4096 from newHexwriteSplit().
QString newUartrunSplit(int model) { return QString::fromLatin1(ask<const char *>(model, &Row::newUartrunSplit, "")); }
QString newHexwriteSplit(int model) { return QString::fromLatin1(ask<const char *>(model, &Row::newHexwriteSplit, "")); }

}  // namespace Chip
