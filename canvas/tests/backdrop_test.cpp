// The backdrop's plain rules: the B cycle and the text the settings file keeps.
#include "canvas/backdrop.h"

#include <gtest/gtest.h>

namespace {

// The table pairs each of the four kinds with both flag values. Only the step after Black depends
// on the flag; Custom leads back to Checker even without a chosen colour, so the cycle cannot
// stick there.
TEST(Backdrop, BCyclesThroughCustomOnlyOnceAColourWasChosen) {
    struct Case {
        BackdropKind from;
        bool customChosen;
        BackdropKind to;
    };
    const Case cases[] = {
        {BackdropKind::Checker, false, BackdropKind::White}, {BackdropKind::White, false, BackdropKind::Black},
        {BackdropKind::Black, false, BackdropKind::Checker}, {BackdropKind::Checker, true, BackdropKind::White},
        {BackdropKind::White, true, BackdropKind::Black},    {BackdropKind::Black, true, BackdropKind::Custom},
        {BackdropKind::Custom, true, BackdropKind::Checker}, {BackdropKind::Custom, false, BackdropKind::Checker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextBackdropKind(c.from, c.customChosen), c.to) << int(c.from) << " " << c.customChosen;
}

TEST(Backdrop, ColourDrawnForEachKind) {
    // A custom colour is present in every case, so a kind that used it by mistake would show.
    // Checker gives 0 just as Black does, so the returned colour alone cannot tell them apart.
    EXPECT_EQ(BackdropColour({BackdropKind::Checker, 0x123456, true}), 0u);
    EXPECT_EQ(BackdropColour({BackdropKind::White, 0x123456, true}), 0xFFFFFFu);
    EXPECT_EQ(BackdropColour({BackdropKind::Black, 0x123456, true}), 0u);
    EXPECT_EQ(BackdropColour({BackdropKind::Custom, 0xFF123456, true}), 0x123456u) << "only 24 bits";
}

TEST(Backdrop, KindNamesAndColourTextRoundTripAndRefuseTheRest) {
    for (BackdropKind k : {BackdropKind::Checker, BackdropKind::White, BackdropKind::Black, BackdropKind::Custom}) {
        const std::string name = BackdropKindName(k);
        BackdropKind back = BackdropKind::Checker;
        ASSERT_TRUE(ParseBackdropKind(std::wstring(name.begin(), name.end()), back)) << name;
        EXPECT_EQ(back, k);
    }
    // Matching is exact: a capital letter, a trailing space or an extra character is enough to
    // refuse the name.
    for (const wchar_t* bad : {L"", L"Checker", L"grey", L"white ", L"custom1"}) {
        BackdropKind kind = BackdropKind::Black;
        EXPECT_FALSE(ParseBackdropKind(bad, kind)) << bad;
        EXPECT_EQ(kind, BackdropKind::Black) << "left alone";
    }

    for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x1A2B3Cu, 0xC0FFEEu}) {
        // Starts at a value that is none of the four colours, so a parse that succeeds without
        // writing is caught.
        uint32_t back = 1;
        ASSERT_TRUE(ParseColourText(ColourText(rgb), back));
        EXPECT_EQ(back, rgb);
    }
    EXPECT_EQ(ColourText(0x0A0B0C), L"#0A0B0C");
    uint32_t rgb = 0;
    // Lower-case digits are read, although ColourText writes upper case.
    EXPECT_TRUE(ParseColourText(L"#c0ffee", rgb));
    EXPECT_EQ(rgb, 0xC0FFEEu);
    // Covers a missing hash, five and seven digits, a digit outside hex and a leading space. The
    // last entry has the right length, so it catches a number parser that would accept a minus
    // sign.
    for (const wchar_t* bad : {L"", L"#", L"C0FFEE", L"#C0FFE", L"#C0FFEE0", L"#C0FFEG", L" #C0FFEE", L"#-12345"}) {
        uint32_t value = 7;
        EXPECT_FALSE(ParseColourText(bad, value)) << bad;
        EXPECT_EQ(value, 7u);
    }
}

}  // namespace
