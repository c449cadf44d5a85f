// Wildcard inputs: the matching rule, the expansion in a real folder, and on
// Windows the whole command given patterns the way cmd.exe passes them.
#include "cli/wildcards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/tests/cli_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::wstring>;

// Each row is checked twice on plain strings, without a disk: once case-sensitive, once caseless.
// A pattern has to cover the whole name, so "*a*b*c" takes "xaxbxxc" but not "xaxbxxcx", whose
// last x nothing in the pattern can absorb.
TEST(Wildcards, MatchAsTheShellsDo) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
        // Expected result with ignoreCase set. It differs from matches only where letters differ
        // in case, including an accented pair that ASCII folding alone would miss.
        bool matchesIgnoringCase;
    };
    const Case cases[] = {
        {L"*.jpg", L"a.jpg", true, true},
        {L"*.jpg", L".jpg", true, true},
        {L"*.jpg", L"a.jpeg", false, false},  // no match through a short 8.3 name
        {L"*.jpg", L"a.jpg.png", false, false},
        {L"*.jpg", L"A.JPG", false, true},
        {L"*.JPG", L"\u00e9t\u00e9.jpg", false, true},
        {L"\u00c9*", L"\u00e9t\u00e9.png", false, true},
        {L"shot?.png", L"shot1.png", true, true},
        {L"shot?.png", L"shot10.png", false, false},
        {L"shot?.png", L"shot.png", false, false},
        {L"*", L"anything at all", true, true},
        {L"*a*b*c", L"xaxbxxc", true, true},
        {L"*a*b*c", L"xaxbxxcx", false, false},
        {L"a**b", L"ab", true, true},
        {L"?*?", L"a", false, false},
        {L"?*?", L"ab", true, true},
        {L"img_*_final.*", L"img_003_final.tif", true, true},
        {L"img_*_final.*", L"img_003_draft.tif", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatches(c.pattern, c.name, false), c.matches)
            << WideToUtf8Path(c.pattern) << " / " << WideToUtf8Path(c.name);
        EXPECT_EQ(WildcardMatches(c.pattern, c.name, true), c.matchesIgnoringCase)
            << WideToUtf8Path(c.pattern) << " / " << WideToUtf8Path(c.name) << " ignoring case";
    }
    EXPECT_TRUE(HasWildcard(L"a*.png"));
    EXPECT_TRUE(HasWildcard(L"a?.png"));
    // Neither a drive's colon nor backslashes count as wildcards.
    EXPECT_FALSE(HasWildcard(L"C:\\photos\\a.png"));
}

// A folder whose files are told apart by case, by a longer extension and by a non-ASCII name. No
// two names differ only in case, so the set can also exist on a file system that ignores case.
class WildcardFolder : public CliFiles {
protected:
    void SetUp() override {
        // b.jpg is made before a.jpg, so creation order is not the expected order. Each temporary
        // stream closes its file at the end of its statement.
        for (const wchar_t* name : {L"b.jpg", L"a.jpg", L"C.JPG", L"c.jpeg", L"notes.txt", L"\u732b.jpg"})
            std::ofstream(NativePath(Path(name))) << "x";
        fs::create_directories(dir_ / "folder.jpg");  // folders never match
    }
};

TEST_F(WildcardFolder, APatternBecomesTheMatchingFilesSorted) {
    const std::wstring folder = W(dir_) + L"/";
    EXPECT_EQ(ExpandWildcardArgument(folder + L"*.jpg", true),
              (Names{folder + L"a.jpg", folder + L"b.jpg", folder + L"C.JPG", folder + L"\u732b.jpg"}));
    // C.JPG drops out on every system, because the tool compares the names itself instead of
    // leaving that to the file system.
    EXPECT_EQ(ExpandWildcardArgument(folder + L"*.jpg", false),
              (Names{folder + L"a.jpg", folder + L"b.jpg", folder + L"\u732b.jpg"}));
    // c.jpeg comes before C.JPG: both fold to "C.JP" and then E sorts before G. Comparing the raw
    // characters would put C.JPG ahead of a.jpg.
    EXPECT_EQ(ExpandWildcardArgument(folder + L"?.jp*g", true),
              (Names{folder + L"a.jpg", folder + L"b.jpg", folder + L"c.jpeg", folder + L"C.JPG", folder + L"\u732b.jpg"}));
    // Relative to the current folder, spelt as given.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. The checks before it is restored are
    // EXPECTs, so a failed one still reaches the restore and later tests do not start in dir_.
    fs::current_path(dir_);
    EXPECT_EQ(ExpandWildcardArgument(L"*.txt", false), Names{L"notes.txt"});
    // The folder part is ".//", three characters, and the doubled slash has to survive into the
    // result.
    EXPECT_EQ(ExpandWildcardArgument(L".//n*", false), Names{L".//notes.txt"});
    fs::current_path(before);
}

// The arguments leave ExpandWildcardArgument by different exits: no wildcard in the last part, a
// wildcard in the folder part, or an empty list of matches. The missing folder takes the last one
// too, since a failed listing yields no names.
TEST_F(WildcardFolder, WhatIsNoPatternOrMatchesNothingStaysAsGiven) {
    const std::wstring folder = W(dir_) + L"/";
    for (const std::wstring& argument : {folder + L"*.gif",         // no match
                                         folder + L"a.jpg",         // no wildcard
                                         folder + L"./a.jpg",       // no wildcard, spelling kept
                                         folder + L"fold*/x.jpg",   // a wildcard in the folder part
                                         W(dir_ / "missing") + L"/*.jpg"})
        EXPECT_EQ(ExpandWildcardArgument(argument, true), Names{argument}) << WideToUtf8Path(argument);
}

TEST(Wildcards, ParsingExpandsOnlyInputsAndChecksTheExpandedList) {
    const InputExpander expand = [](const std::wstring& a) {
        return a == L"*.png" ? Names{L"one.png", L"two.png"} : Names{a};
    };
    CliOptions o;
    std::string error;
    // The pattern appears as an option's value, as an input and as an input after "--". Both
    // inputs expand, and the repeated names are kept.
    ASSERT_EQ(ParseCliArgs({L"--out-dir", L"*.png", L"*.png", L"--", L"*.png", L"x.png"}, o, error, expand),
              CliParse::Run)
        << error;
    EXPECT_EQ(o.outputDir, L"*.png");  // an option's value is no input
    EXPECT_EQ(o.inputs, (Names{L"one.png", L"two.png", L"one.png", L"two.png", L"x.png"}));
    // One pattern was typed but it becomes two inputs. Counting before expansion would let both
    // through to the one output file.
    EXPECT_EQ(ParseCliArgs({L"-o", L"out.png", L"*.png"}, o, error, expand), CliParse::Error);
    EXPECT_NE(error.find("single input"), std::string::npos) << error;
    // Without an expander (the Unix shells expand) every argument stays as given.
    ASSERT_EQ(ParseCliArgs({L"*.png"}, o, error), CliParse::Run);
    // o still held inputs from an earlier call; a list with just this pattern shows that parsing
    // does not append to them.
    EXPECT_EQ(o.inputs, Names{L"*.png"});
}

#ifdef _WIN32
TEST_F(CliFiles, WindowsPatternsAreExpandedByTheTool) {
    // Two.PNG needs caseless matching. three.pngx may have a short name ending in .PNG, which
    // Windows' own wildcard search would accept.
    for (const wchar_t* name : {L"one.png", L"Two.PNG", L"three.pngx"}) WriteImage(name);
    fs::create_directories(dir_ / "out");
    const std::wstring folder = W(dir_) + L"\\";
    CliRun r = RunArgs({L"--out-dir", Path(L"out"), folder + L"*.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The total counts the expanded files, not the single argument.
    EXPECT_NE(r.err.find("2 of 2 succeeded"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "one-nobg.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "Two-nobg.png"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "three-nobg.png"));
    // Arguments without wildcards reach the batch exactly as given; a
    // pattern that matches nothing fails as the file it names.
    const std::wstring given = folder + L".\\one.png";
    // The first run already wrote one-nobg.png, hence --overwrite.
    r = RunArgs({L"--out-dir", Path(L"out"), L"--overwrite", given, folder + L"*.gif"});
    // One failed input is enough for status 1, even though the other one is processed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(WideToUtf8Path(given) + " -> "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FAILED " + WideToUtf8Path(folder + L"*.gif") + ": Cannot open file"), std::string::npos)
        << r.err;
}
#endif

}  // namespace
