// Efuse values and what the efuse rule makes of them: word 0 is characters 0-7, word 1
// characters 8-15; a valid pair holds an odd number of one bits and its word 1 is at most
// 0x3FFFFFFF. The parities were counted by hand (and by Python's bin().count). Shared by the
// key file generation's tests and the console's burn tests, so both judge the same table.
#pragma once

#include <QString>
#include <QtTest>

namespace efusepairs {

enum Verdict { Valid, Invalid };

// name, value as typed in the cell, verdict of a key file run (its reader pads a short
// value on the left to 16 digits and the rule judges that), verdict of a burn (a cell
// typed with other than 16 digits is never burned).
inline void addRows()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("keyFiles");
    QTest::addColumn<int>("burn");
    QTest::newRow("valid, word 0 above 0x3FFFFFFF") << "dad1464d0531ba57" << int(Valid) << int(Valid);
    QTest::newRow("valid, small words") << "1ad1464d0531ba57" << int(Valid) << int(Valid);
    QTest::newRow("word 1 at 0x3FFFFFFF") << "000000013fffffff" << int(Valid) << int(Valid);
    QTest::newRow("word 1 above 0x3FFFFFFF") << "1ad1464dc531ba57" << int(Invalid) << int(Invalid);
    QTest::newRow("word 1 of 0x40000000") << "0000000040000000" << int(Invalid) << int(Invalid);
    QTest::newRow("even parity") << "dad1464d0531ba56" << int(Invalid) << int(Invalid);
    // 0ad1464d0531ba56 is valid: the key file run takes it, a burn does not guess the digit.
    QTest::newRow("15 digits") << "ad1464d0531ba56" << int(Valid) << int(Invalid);
    QTest::newRow("17 digits") << "1ad1464d0531ba570" << int(Invalid) << int(Invalid);
    QTest::newRow("not hex") << "1ad1464d0531ba5g" << int(Invalid) << int(Invalid);
}

}  // namespace efusepairs
