/*
 * Checks the language file rules in two layers. The first tests call the plain functions on
 * literals and registries of their own, mostly as tables of input and expected result. The
 * LoadLanguageFileTest cases write real files and go through LoadLanguageFile into the module-wide
 * state, which the fixture resets around each test.
 */
#include "i18n/language_files.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "i18n/language_state.h"
#include "test_support/temp_folder.h"

namespace {

TEST(TrimText, RemovesOnlySpaceTabCrLfAtBothEnds) {
    EXPECT_EQ(TrimText(L" \t\r\n a b \r\n\t "), L"a b");
    EXPECT_EQ(TrimText(L"\x00A0x\x3000"), L"\x00A0x\x3000");  // other spaces are text
    EXPECT_EQ(TrimText(L" \t "), L"");
    EXPECT_EQ(TrimText(L""), L"");
}

// Escapes have to be resolved in one pass from left to right. Replacing each kind over the whole
// text in turn could take the second backslash of an escaped pair as the start of a new escape.
TEST(UnescapeText, ResolvesTheThreeEscapesOnly) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // These are C++ literals, so two backslashes here are one character of input. The input of
    // three backslashes and an n shows the pairing: the first two give one backslash, the third
    // joins the n to give a line feed. A single backslash at the end has no partner and stays.
    const Case cases[] = {
        {L"a\\nb", L"a\nb"},     {L"a\\tb", L"a\tb"},   {L"a\\\\nb", L"a\\nb"}, {L"a\\qb", L"a\\qb"},
        {L"end\\", L"end\\"},    {L"\\\\\\", L"\\\\"},  {L"\\\\\\n", L"\\\n"},  {L"\\", L"\\"},
        {L"\\\\\\\\", L"\\\\"},  {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeText(c.in), c.out) << c.in;
}

// A failed parse is reported but does not end the calling test, which then goes on with whatever
// the parser left in the result.
ParsedLanguage Parse(std::string_view bytes, std::wstring_view defaultCode = L"file") {
    ParsedLanguage parsed;
    EXPECT_TRUE(ParseLanguageText(bytes, defaultCode, parsed)) << bytes;
    return parsed;
}

// One file with every kind of line. The value "a = b" shows that only the first equals sign
// separates key and value, and the last line counts although no line feed ends it. The tab at the
// end of canvas.hint survives because trimming comes before unescaping; in the opposite order it
// would be cut off.
TEST(ParseLanguageText, ReadsKeysValuesAndTheLanguageLine) {
    const ParsedLanguage german = Parse(
        "\xEF\xBB\xBF# Deutsch\r\n"
        "lang = de|Deutsch\r\n"
        "  panel.size  =  Gr\xC3\xB6sse  \r\n"
        "; panel.feather = comment\r\n"
        "# panel.feather = comment\r\n"
        "panel.hardness\r\n"
        "\r\n"
        "status.undo = a = b\r\n"
        "canvas.hint = eins\\nzwei\\t\r\n"
        "tool.hand =\r\n"
        "tool.wand = first\n"
        "tool.wand = second",
        L"fallback");
    EXPECT_EQ(german.code, L"de");
    EXPECT_EQ(german.entry.displayName, L"Deutsch");
    // Comparing the whole map also proves that the comment lines and the line without an equals
    // sign left no entry. An empty value is kept as a text, and the later of two equal keys wins.
    const std::map<std::string, std::wstring, std::less<>> expected = {
        {"panel.size", L"Gr\x00F6sse"}, {"status.undo", L"a = b"}, {"canvas.hint", L"eins\nzwei\t"},
        {"tool.hand", L""},             {"tool.wand", L"second"},
    };
    EXPECT_EQ(german.entry.texts, expected);
}

// The first bar separates code and name, so further bars belong to the name. A missing or empty
// name falls back to the code, and without a lang line the default code serves as both.
TEST(ParseLanguageText, NamesTheLanguageFromTheLangLine) {
    struct Case {
        const char* text;
        const wchar_t* code;
        const wchar_t* name;
    };
    const Case cases[] = {
        {"panel.size = X", L"file", L"file"},  // no lang line: the file name
        {"lang = pt-BR | Portugu\xC3\xAAs (Brasil) ", L"pt-BR", L"Portugu\x00EAs (Brasil)"},
        {"lang = nl", L"nl", L"nl"},
        {"lang = nl|", L"nl", L"nl"},
        {"lang = a|b|c", L"a", L"b|c"},
        {"lang = one|One\nlang = two|Two", L"two", L"Two"},  // the later line wins
    };
    for (const Case& c : cases) {
        const ParsedLanguage parsed = Parse(c.text);
        EXPECT_EQ(parsed.code, c.code) << c.text;
        EXPECT_EQ(parsed.entry.displayName, c.name) << c.text;
        // The lang line describes the file and must not become a text that can be looked up.
        EXPECT_EQ(parsed.entry.texts.count("lang"), 0u) << c.text;
    }
}

TEST(ParseLanguageText, DropsFilesWithoutUsableText) {
    // In the last case 0xC3 opens a two-byte sequence, but "(" is no continuation byte. The valid
    // line before it does not save the file.
    const char* rejected[] = {
        "",                                     // empty
        "\xEF\xBB\xBF",                         // only a byte order mark
        "lang = |Name\npanel.size = X",         // empty code
        "panel.size = ok\npanel.feather = \xC3(\n",  // invalid UTF-8 anywhere
    };
    for (const char* bytes : rejected) {
        ParsedLanguage parsed;
        EXPECT_FALSE(ParseLanguageText(bytes, L"file", parsed)) << bytes;
    }
    ParsedLanguage parsed;
    EXPECT_FALSE(ParseLanguageText("panel.size = X", L"", parsed));  // ".txt" has no name to use
}

// Entries are replaced, not merged: panel.feather comes only from the first file and must be gone
// after the second.
TEST(AddLanguage, ReplacesTheWholeEntryOfACode) {
    LanguageRegistry languages;
    AddLanguage(languages, Parse("lang = de|Deutsch\npanel.size = A\npanel.feather = B"));
    AddLanguage(languages, Parse("lang = de|German\npanel.size = C"));
    // Checked before the lookups below, because operator[] on a map would add a missing code.
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[L"de"].displayName, L"German");
    EXPECT_EQ(languages[L"de"].texts.size(), 1u);
    EXPECT_EQ(languages[L"de"].texts["panel.size"], L"C");
}

// ".txt" is the shortest name accepted. It leaves an empty default code, so such a file can load
// only if its own lang line gives a code.
TEST(IsLanguageFileName, WantsATxtEndingInAnyCase) {
    EXPECT_TRUE(IsLanguageFileName(L"de.txt"));
    EXPECT_TRUE(IsLanguageFileName(L"Fr.TXT"));
    EXPECT_TRUE(IsLanguageFileName(L"zh-CN.Txt"));
    EXPECT_TRUE(IsLanguageFileName(L".txt"));
    EXPECT_FALSE(IsLanguageFileName(L"txt"));
    EXPECT_FALSE(IsLanguageFileName(L"de.txt.bak"));
    EXPECT_FALSE(IsLanguageFileName(L"de.tx"));
    EXPECT_FALSE(IsLanguageFileName(L"detxt"));
}

TEST(ListLanguagesIn, FollowsTheMenuOrderThenTheRest) {
    LanguageRegistry languages;
    // Entered out of order on purpose. "Fr" differs from the menu's "fr" in case, so it belongs to
    // the rest together with "ab" and "zz".
    for (const char* file : {"lang = th|Thai", "lang = de|Deutsch", "lang = zz|Zed", "lang = Fr|Fr",
                             "lang = ja|Japanese", "lang = en|Not English", "lang = ab|Ab"}) {
        AddLanguage(languages, Parse(file));
    }
    const std::vector<LanguageChoice> list = ListLanguagesIn(languages);
    std::vector<std::wstring> shown;
    for (const LanguageChoice& choice : list) shown.push_back(choice.code + L"=" + choice.displayName);
    // The rest follows the registry's code unit order, where the capital F (0x46) comes before a
    // (0x61). The first entry keeps the built-in name although a file declared "en" with another
    // one.
    const std::vector<std::wstring> expected = {L"en=English", L"ja=Japanese", L"de=Deutsch", L"th=Thai",
                                                L"Fr=Fr",      L"ab=Ab",       L"zz=Zed"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(ListLanguagesIn({}).size(), 1u);
}

// The low 10 bits select the language, so 0x0409 and 0x0809 both reduce to 0x009 and give "en".
// Chinese (0x004) also needs the bits above: 0x0404 gives "zh-TW", the other four ids here
// "zh-CN". An id without a translation, such as 0x0422, gives "en".
TEST(LanguageCodeForUiLanguage, MapsPrimaryLanguagesAndChineseRegions) {
    struct Case {
        uint16_t langId;
        const wchar_t* code;
    };
    const Case cases[] = {
        {0x0409, L"en"},    {0x0809, L"en"},    {0x0407, L"de"},    {0x0807, L"de"},    {0x0404, L"zh-TW"},
        {0x0804, L"zh-CN"}, {0x0C04, L"zh-CN"}, {0x1004, L"zh-CN"}, {0x1404, L"zh-CN"}, {0x0416, L"pt-BR"},
        {0x0816, L"pt-BR"}, {0x0401, L"ar"},    {0x0C0A, L"es"},    {0x040C, L"fr"},    {0x0410, L"it"},
        {0x0411, L"ja"},    {0x0412, L"ko"},    {0x0413, L"nl"},    {0x0415, L"pl"},    {0x0419, L"ru"},
        {0x041E, L"th"},    {0x041F, L"tr"},    {0x0420, L"ur"},    {0x0421, L"id"},    {0x0429, L"fa"},
        {0x042A, L"vi"},    {0x0439, L"hi"},    {0x0445, L"bn"},    {0x0845, L"bn"},    {0x0422, L"en"},
        {0x0000, L"en"},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageCodeForUiLanguage(c.langId), c.code) << std::hex << c.langId;
}

TEST(ChooseStartLanguage, PrefersTheSavedCodeAndFallsBackToEnglish) {
    LanguageRegistry languages;
    AddLanguage(languages, Parse("lang = de|Deutsch"));
    AddLanguage(languages, Parse("lang = pt-BR|Portugu\xC3\xAAs"));
    struct Case {
        const wchar_t* saved;
        const wchar_t* detected;
        const wchar_t* chosen;
    };
    // Detection counts only when the saved code is empty. Saved "DE" therefore gives English even
    // though "de" is both detected and loaded: codes are compared with case, and a saved code that
    // fails does not pass the choice on.
    const Case cases[] = {
        {L"de", L"pt-BR", L"de"}, {L"", L"pt-BR", L"pt-BR"}, {L"en", L"de", L"en"},
        {L"xx", L"de", L"en"},    // a saved code whose file is gone gives English, not the system's
        {L"", L"fr", L"en"},      {L"DE", L"de", L"en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseStartLanguage(languages, c.saved, c.detected), c.chosen) << c.saved << "/" << c.detected;
    }
}

// The loaded languages and the current one are shared by the whole test program, so they are reset
// before each test, against leftovers, and after it, for the tests that follow.
class LoadLanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLocalization(); }
    void TearDown() override { ResetLocalization(); }
    std::wstring Write(const std::string& name, std::string_view bytes) {
        const std::filesystem::path path = folder.path() / name;
        WriteBytes(path, bytes);
        return path.wstring();
    }
    const LanguageRegistry& Languages() { return ModuleLanguageState().languages; }
    TempFolder folder;
};

TEST_F(LoadLanguageFileTest, EntersTheFileIntoTheLoadedLanguages) {
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows; unsplit, the e would become part of the escape.
    EXPECT_TRUE(LoadLanguageFile(Write("de.txt", "lang = de|Deutsch\npanel.size = Gr\xC3\xB6\xC3\x9F" "e\n"), L"de"));
    ASSERT_EQ(Languages().count(L"de"), 1u);
    // Loading a file does not select its language, so the test switches by hand.
    ModuleLanguageState().currentLanguage = L"de";
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Gr\x00F6\x00DF" L"e");
    EXPECT_EQ(StringTable::Lookup("panel.feather"), L"Feather");
    EXPECT_EQ(CurrentLanguage(), L"de");
}

TEST_F(LoadLanguageFileTest, SizeLimitIsOneMebibyteInclusive) {
    const std::string header = "lang = big|Big\npanel.size = ";
    // The value is padded by what the header leaves over, which makes the file exactly as long as
    // the limit.
    std::string exact = header + std::string(kMaxLanguageFileBytes - header.size(), 'x');
    ASSERT_EQ(exact.size(), 1048576u);
    EXPECT_TRUE(LoadLanguageFile(Write("big.txt", exact), L"big"));
    EXPECT_EQ(Languages().at(L"big").texts.at("panel.size").size(), kMaxLanguageFileBytes - header.size());

    // Starts from an empty registry again, so that its emptiness at the end shows that the file
    // one byte over the limit entered nothing.
    ResetLocalization();
    EXPECT_FALSE(LoadLanguageFile(Write("big.txt", exact + "x"), L"big"));
    EXPECT_TRUE(Languages().empty());
}

// bad.txt declares "de" as well, so a parser failure that reached the registry would overwrite the
// good entry. The checks at the end compare its name and text for that reason.
TEST_F(LoadLanguageFileTest, FailuresLeaveTheLoadedLanguagesAlone) {
    ASSERT_TRUE(LoadLanguageFile(Write("de.txt", "lang = de|Deutsch\npanel.size = Gut"), L"de"));
    EXPECT_FALSE(LoadLanguageFile((folder.path() / "missing.txt").wstring(), L"missing"));
    EXPECT_FALSE(LoadLanguageFile(Write("bad.txt", "lang = de|Kaputt\npanel.size = \xFF"), L"bad"));
    EXPECT_FALSE(LoadLanguageFile(Write("empty.txt", ""), L"empty"));
    // A folder path fails at opening: CreateFileW refuses directories unless
    // FILE_FLAG_BACKUP_SEMANTICS is given.
    EXPECT_FALSE(LoadLanguageFile(folder.path().wstring(), L"folder"));
    ASSERT_EQ(Languages().size(), 1u);
    EXPECT_EQ(Languages().at(L"de").displayName, L"Deutsch");
    EXPECT_EQ(Languages().at(L"de").texts.at("panel.size"), L"Gut");
}

TEST_F(LoadLanguageFileTest, ManyFilesAndOneHugeLine) {
    for (int i = 0; i < 300; ++i) {
        std::string code = "x";
        code += std::to_string(i);
        // Without a lang line each file is entered under the default code passed here, which gives
        // 300 different codes. The list has one more, the built-in English.
        ASSERT_TRUE(LoadLanguageFile(Write(code + ".txt", "panel.size = " + code), Utf8ToWide(code, Utf8Mode::Strict)));
    }
    EXPECT_EQ(Languages().size(), 300u);
    EXPECT_EQ(ListLanguages().size(), 301u);

    // One line of 1 MiB with no line feed and no '=' is simply skipped.
    EXPECT_TRUE(LoadLanguageFile(Write("line.txt", std::string(kMaxLanguageFileBytes, 'a')), L"line"));
    // A file without a single usable line is still entered, since its text is not empty and its
    // code comes from the file name.
    EXPECT_TRUE(Languages().at(L"line").texts.empty());
}

}  // namespace
