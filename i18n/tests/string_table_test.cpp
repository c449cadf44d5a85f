/*
 * Checks the built-in English texts, the fall-back rules of LookupText and the filling of
 * placeholders. Most tests pass plain values. Those that call StringTable read the module-wide
 * language state, so a test that changes it has to put it back.
 */
#include "i18n/string_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "i18n/language_state.h"

namespace {

// Guards the rules the table relies on. The lookup map keeps only the first of two equal keys, so
// the text of a duplicate would never be shown.
TEST(DefaultTexts, KeysAreUniqueDottedAscii) {
    std::set<std::string_view> keys;
    for (const DefaultText& entry : kDefaultTexts) {
        EXPECT_TRUE(keys.insert(entry.key).second) << "duplicate " << entry.key;
        const size_t dot = entry.key.find('.');
        // Ends the test when there is no dot, because npos + 1 wraps to 0 and the length check
        // below would then pass.
        ASSERT_NE(dot, std::string_view::npos) << entry.key;
        EXPECT_GT(dot, 0u) << entry.key;
        EXPECT_LT(dot + 1, entry.key.size()) << entry.key;
        // Leaves out spaces and control characters. Bytes above 127 fail as well: as negative
        // values if char is signed, by the upper bound if it is not.
        for (char c : entry.key) EXPECT_TRUE(c > 32 && c < 127) << entry.key;
        EXPECT_FALSE(entry.text.empty()) << entry.key;
    }
}

TEST(DefaultTexts, KeepTheirExactSpacingAndPunctuation) {
    EXPECT_EQ(*DefaultTextFor("status.noImage"), L"No image  -  Ctrl+O to open, or drag & drop a file");
    EXPECT_EQ(*DefaultTextFor("canvas.hint"), L"Open an image  (Ctrl+O)\nor drag & drop a file here");
    EXPECT_EQ(*DefaultTextFor("status.format"),
              L"{w} x {h}   |   {zoom} {zoomv}%   |   {tool} {size} px   |   {undo} {undov}");
    EXPECT_NE(DefaultTextFor("tooltip.wand")->find(L"erase \x2014 it"), std::wstring::npos);
    EXPECT_EQ(DefaultTextFor("no.such"), nullptr);
}

class LookupTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageEntry german{L"Deutsch", {}};
        german.texts["panel.feather"] = L"Weiche Kante";
        german.texts["toolbar.open"] = L"";  // present but empty
        german.texts["extra.key"] = L"Nur hier";
        languages[L"de"] = german;
        // An "en" entry that lookups must ignore. With its own text for panel.feather, a wrong use
        // of it would show up as "Overridden".
        LanguageEntry english{L"English (file)", {}};
        english.texts["panel.feather"] = L"Overridden";
        languages[L"en"] = english;
    }
    LanguageRegistry languages;
};

TEST_F(LookupTextTest, FallsBackFromLanguageToEnglishToKey) {
    struct Case {
        const wchar_t* language;
        const char* key;
        const wchar_t* expected;
    };
    // Each row ends at one step of the chain: the language's text, the English text or the key
    // itself. "Panel.feather" differs from the stored key in case only, misses both tables and
    // comes back as the key.
    const Case cases[] = {
        {L"de", "panel.feather", L"Weiche Kante"},
        {L"de", "panel.size", L"Size"},       // missing in the file
        {L"de", "toolbar.open", L""},         // an empty translation is still a translation
        {L"de", "extra.key", L"Nur hier"},    // keys outside the defaults work too
        {L"de", "foo.bar", L"foo.bar"},
        {L"en", "panel.feather", L"Feather"},  // a file declaring en never counts
        {L"en", "extra.key", L"extra.key"},
        {L"xx", "panel.feather", L"Feather"},  // not loaded: like English
        {L"DE", "panel.feather", L"Feather"},  // codes are case-sensitive
        {L"de", "Panel.feather", L"Panel.feather"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupText(languages, c.language, c.key), c.expected) << c.key;
    }
}

TEST_F(LookupTextTest, StringTableReadsTheModuleState) {
    LanguageState& state = ModuleLanguageState();
    // The state is shared with the other tests, so a copy is kept and restored at the end. The
    // EXPECT checks in between do not leave the test when they fail, so the restoring line is
    // still reached.
    const LanguageState saved = state;
    state.languages = languages;
    state.currentLanguage = L"de";
    EXPECT_EQ(StringTable::Lookup("panel.feather"), L"Weiche Kante");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Size");
    state.currentLanguage = L"en";
    EXPECT_EQ(StringTable::Lookup("panel.feather"), L"Feather");
    state = saved;
}

TEST(FillPlaceholders, ReplacesEachPairInOrder) {
    struct Case {
        const wchar_t* text;
        std::vector<TextArg> args;
        const wchar_t* expected;
    };
    // Pairs run one after the other over the whole text. With {a} = "{b}" and {b} = "2", the text
    // "{a} {b}" first becomes "{b} {b}" and then "2 2".
    const Case cases[] = {
        {L"Image no longer exists: {path}", {{L"path", L"C:\\a\\b.png"}}, L"Image no longer exists: C:\\a\\b.png"},
        {L"{a}-{a}-{a}", {{L"a", L"x"}}, L"x-x-x"},
        {L"{a} {b}", {{L"a", L"1"}}, L"1 {b}"},                  // no pair: left as it is
        {L"{a} {A}", {{L"a", L"1"}}, L"1 {A}"},                  // names are case-sensitive
        {L"{a}.", {{L"a", L"{a}{a}"}}, L"{a}{a}."},              // a value is not expanded by its own pair
        {L"{a} {b}", {{L"a", L"{b}"}, {L"b", L"2"}}, L"2 2"},    // but by a later one
        {L"{b} {a}", {{L"b", L"{a}"}, {L"a", L"1"}}, L"1 1"},
        {L"{a}", {{L"a", L""}}, L""},
        {L"no braces", {{L"a", L"1"}}, L"no braces"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillPlaceholders(c.text, c.args), c.expected) << c.text;
    }
}

TEST(Format, FillsTheEnglishTemplates) {
    // No language is selected here: Format reads the shared state, which must still be English for
    // these expectations.
    const std::wstring about = StringTable::Format("about.text", {{L"version", L"1.2.8"}});
    EXPECT_EQ(about.substr(0, about.find(L'\n')), L"Version 1.2.8");
    // The first line feed and the character after it, so a blank line has to follow the version.
    EXPECT_EQ(about.substr(about.find(L'\n'), 2), L"\n\n");

    // The pattern includes both braces, so {zoom} does not match inside {zoomv}. No pair is given
    // for {undov}, which therefore stays in the result.
    const std::wstring status = StringTable::Format(
        "status.format", {{L"w", L"640"}, {L"h", L"480"}, {L"zoom", L"Zoom"}, {L"zoomv", L"100"},
                          {L"tool", L"Erase"}, {L"size", L"30"}, {L"undo", L"Undo"}});
    EXPECT_EQ(status, L"640 x 480   |   Zoom 100%   |   Erase 30 px   |   Undo {undov}");
}

}  // namespace
