// The one UTF-8 codec: text in its strict and lenient forms, and paths that
// survive a round trip whatever the file system allowed in them.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace {

TEST(Utf8ToWide, StrictRejectsAnyInvalidSequence) {
    EXPECT_EQ(Utf8ToWide("Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5", Utf8Mode::Strict), L"Gr\x00F6\x00DF" L"e \x65E5");
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80", Utf8Mode::Strict), L"\U0001F600");
    EXPECT_EQ(Utf8ToWide("", Utf8Mode::Strict), L"");
    const char* invalid[] = {
        "a\x80z",            // lone continuation byte
        "a\xC3",             // truncated at the end
        "\xE6\x97z",         // truncated inside
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong slash
        "\xED\xA0\x80",      // encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    for (const char* bytes : invalid) {
        EXPECT_EQ(Utf8ToWide(bytes, Utf8Mode::Strict), L"") << bytes;
        const std::wstring lenient = Utf8ToWide(bytes, Utf8Mode::Lenient);
        EXPECT_NE(lenient.find(L'\xFFFD'), std::wstring::npos) << bytes;
    }
    EXPECT_EQ(Utf8ToWide("ok\x80!", Utf8Mode::Lenient), L"ok\xFFFD!");
}

TEST(WideToUtf8, RoundTripsThroughUtf8ToWide) {
    const std::wstring text = L"lang \x00E9\x0628\x4E2D\U0001F600";
    EXPECT_EQ(WideToUtf8(text), "lang \xC3\xA9\xD8\xA8\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text), Utf8Mode::Strict), text);
    EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(Utf8Path, RoundTripsEveryName) {
    const std::wstring samples[] = {L"", L"plain/ascii.png", L"C:\\\u753b\u50cf\\\u00e9.png", L"\U0001F600\U00010348"};
    for (const std::wstring& w : samples) EXPECT_TRUE(Utf8ToWidePath(WideToUtf8Path(w)) == w);
    EXPECT_EQ(WideToUtf8Path(L"\u00e9\u753b\U0001F600"), "\xC3\xA9\xE7\x94\xBB\xF0\x9F\x98\x80");
#ifndef _WIN32
    // A Linux file name need not be UTF-8; its stray bytes survive the trip.
    const std::string raw = "bad\xFF\xC3name\xE7\x94.png";
    EXPECT_EQ(WideToUtf8Path(Utf8ToWidePath(raw)), raw);
#endif
#ifdef _WIN32
    // A lone surrogate is a legal character of a Windows name.
    const std::wstring lone = L"a\xD800" L"b\xDC01.png";
    EXPECT_EQ(Utf8ToWidePath(WideToUtf8Path(lone)), lone);
#endif
}

}  // namespace
