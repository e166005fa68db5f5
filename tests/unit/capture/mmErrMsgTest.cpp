/*
 * Checks GetMMErrorText against a table of 37 codes and their texts. Each known code must give its
 * text, and only the low 16 bits of the argument may matter. Codes sharing a text must return one
 * pointer, and every other value must return a single default text. Pointers are compared with
 * EXPECT_EQ wherever the identity of the returned object is the point, and strings with
 * EXPECT_STREQ only where the content is.
 */
#include "mmErrMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct TExpected {
    std::uint32_t Code;
    const char* Text;
};

// Codes 33/65 and 34/64 and 97/166 share texts, so the 37 rows hold 34 distinct texts.
const TExpected KnownCodes[] = {
    {0, "no error"},
    {1, "unspecified error"},
    {2, "device ID out of range"},
    {3, "driver failed enable"},
    {4, "device already allocated"},
    {5, "device handle is invalid"},
    {6, "no device driver present"},
    {7, "memory allocation error"},
    {8, "function isn't supported"},
    {9, "error value out of range"},
    {10, "invalid flag passed"},
    {11, "invalid parameter passed"},
    {32, "unsupported wave format"},
    {33, "still something playing"},
    {34, "header not prepared"},
    {35, "device is synchronous"},
    {64, "header not prepared"},
    {65, "still something playing"},
    {66, "no current map"},
    {67, "hardware is still busy"},
    {68, "port no longer connected"},
    {69, "invalid setup"},
    {97, "request not completed"},
    {129, "time struct size"},
    {165, "bad parameters"},
    {166, "request not completed"},
    {167, "joystick is unplugged"},
    {257, "file not found"},
    {258, "out of memory"},
    {259, "cannot open"},
    {260, "cannot close"},
    {261, "cannot read"},
    {262, "cannot write"},
    {263, "cannot seek"},
    {264, "cannot expand file"},
    {265, "chunk not found"},
    {266, "file is unbuffered"},
};

const char* const DefaultText = "invalid parameter passed to error translation routine!";

TEST(GetMMErrorText, EveryKnownCodeHasItsTextAlsoWithHighBitsSet) {
    for (const TExpected& row : KnownCodes) {
        // Tags any failure inside the loop with the row's code.
        SCOPED_TRACE(row.Code);
        const char* text = GetMMErrorText(row.Code);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, row.Text);
        // Only the low 16 bits take part: the same text object comes back.
        EXPECT_EQ(GetMMErrorText(row.Code + 0x10000u), text);
        // Sets arbitrary high bits and compares pointers, not strings, so a copy of the text would
        // fail.
        EXPECT_EQ(GetMMErrorText(row.Code | 0xABCD0000u), text);
    }
}

TEST(GetMMErrorText, CodesThatShareATextShareOneObjectAndNoOthersDo) {
    // Group the table by text: the pointers must be equal exactly where the texts are.
    for (const TExpected& a : KnownCodes)
        for (const TExpected& b : KnownCodes) {
            const bool sameText = std::strcmp(a.Text, b.Text) == 0;
            // The pair runs over a == b as well, which must compare equal; 37 x 37 = 1369
            // comparisons.
            EXPECT_EQ(GetMMErrorText(a.Code) == GetMMErrorText(b.Code), sameText)
                << a.Code << " vs " << b.Code;
        }
    std::set<std::string> distinct;
    for (const TExpected& row : KnownCodes)
        distinct.insert(row.Text);
    // 37 rows less the three duplicated texts gives 34.
    EXPECT_EQ(distinct.size(), 34u);
}

TEST(GetMMErrorText, EveryOtherValueGetsTheOneDefaultText) {
    std::set<std::uint32_t> known;
    for (const TExpected& row : KnownCodes)
        known.insert(row.Code);
    // 12 is absent from the table, so its result serves as the reference default pointer.
    const char* fallback = GetMMErrorText(12);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback, DefaultText);
    // All 16-bit values: the gaps between the families included, and the top of the range.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (known.count(code) != 0) continue;
        // ASSERT stops at the first mismatch instead of reporting up to 65499 failures.
        ASSERT_EQ(GetMMErrorText(code), fallback) << code;
    }
    // 65536 + 32 has low 16 bits 32, so the wave-format text comes back despite bit 16.
    EXPECT_STREQ(GetMMErrorText(65536 + 32), "unsupported wave format");
    // 0xFFFFFFFF reduces to 0xFFFF, which is not a known code.
    EXPECT_EQ(GetMMErrorText(0xFFFFFFFFu), fallback);
    EXPECT_EQ(GetMMErrorText(65536 + 12), fallback);
}

TEST(GetMMErrorText, RepeatedCallsReturnTheSamePointer) {
    EXPECT_EQ(GetMMErrorText(33), GetMMErrorText(33));
    EXPECT_EQ(GetMMErrorText(12), GetMMErrorText(12));
    EXPECT_EQ(GetMMErrorText(0), GetMMErrorText(0));
}

} // namespace
