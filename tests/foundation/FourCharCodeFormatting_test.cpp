/*
 * Checks the packing of up to four Latin-1 characters into a 32-bit code, first character in the
 * highest byte, and the unpacking back into text. Fixed examples pin down each direction, and the
 * last test runs one after the other.
 */
#include "foundation/FourCharCodeFormatting.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(FourCharCodeFormatting, CodeFromText) {
    // Short text fills the code from the low end: AB gives 0x00004142, with zeros in the high
    // bytes.
    const struct {
        const char* text;
        FourCharCode code;
    } cases[] = {
        {"Dbit", 0x44626974},
        {"AB", 0x00004142},
        {"", 0},
        {"XDbit", 0x44626974},             // only the last four characters count
        {"\xC3\xA9t\xC3\xA9", 0x00E974E9}, // "été": Latin-1 characters keep their byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(fourCharCodeValue(QString::fromUtf8(c.text)), c.code) << c.text;
    EXPECT_EQ(fourCharCodeValue(QStringLiteral("a\u20ACb")), 0x00613F62u) << "beyond Latin-1 counts as '?'";
}

TEST(FourCharCodeFormatting, TextFromCodeIsAlwaysFourCharacters) {
    EXPECT_EQ(stringWithFourCharCode(0x43726474), QStringLiteral("Crdt"));
    EXPECT_EQ(stringWithFourCharCode(fourCC("Left")), QStringLiteral("Left"));
    const QString zero = stringWithFourCharCode(0);
    EXPECT_EQ(zero.size(), 4);
    EXPECT_EQ(zero, QString(4, QChar(0)));
}

TEST(FourCharCodeFormatting, EveryCodeRoundTrips) {
    // Every printable ASCII character in every byte position, plus codes with high and zero bytes.
    for (uint32_t c = 0x20; c < 0x7F; ++c) {
        for (int shift : {0, 8, 16, 24}) {
            // The filler byte sits where the tested character does not: 0x20 gives 0x4220 at shift
            // 0 and 0x2041 at shift 8.
            const FourCharCode code = (c << shift) | (shift ? 0x41u : 0x4200u);
            EXPECT_EQ(fourCharCodeValue(stringWithFourCharCode(code)), code) << std::hex << code;
        }
    }
    for (FourCharCode code : {0u, 0xFFFFFFFFu, 0x80000001u, 0x00FF0000u})
        EXPECT_EQ(fourCharCodeValue(stringWithFourCharCode(code)), code) << std::hex << code;
}
