// Chip models as the packed image builders group them. The index is chipVersion; the
// family decides address windows, table addresses and section writers.
#pragma once

namespace PackedChip {

enum Model {
    QMX3802 = 0,
    QMX3812 = 1,
    QMX3820 = 2,
    QMX3822 = 3,
    QMX3856 = 4,
    QMX3830 = 5,
    QMX3860 = 6,
    QMX3833 = 7,
    QMX3836 = 8,
    QMX3835 = 9,
    QMX3810 = 10,
    QMX3800 = 11,
};

enum class Family {
    F3802,  // QMX3802, QMX3812
    F3820,  // QMX3820, QMX3822
    F3856,  // QMX3856
    F3830,  // QMX3830, QMX3833 (OTP only)
    F3860,  // QMX3860
    F3836,  // QMX3836, QMX3835, QMX3810, QMX3800
};

inline Family familyOf(int chip)
{
    switch (chip) {
    case QMX3820:
    case QMX3822:
        return Family::F3820;
    case QMX3856:
        return Family::F3856;
    case QMX3830:
    case QMX3833:
        return Family::F3830;
    case QMX3860:
        return Family::F3860;
    case QMX3836:
    case QMX3835:
    case QMX3810:
    case QMX3800:
        return Family::F3836;
    default:
        return Family::F3802;
    }
}

}  // namespace PackedChip
