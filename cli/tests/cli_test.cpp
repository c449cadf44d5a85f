/*
 * Tests the command from its arguments to the files on disk. The parser and planner tests call
 * ParseCliArgs and PlanBatch directly, while the file tests put pictures into the fixture's
 * temporary folder, run the whole command in this process through RunArgs and check status,
 * messages and outputs. Status 0 stands for success, 1 for a run in which a file failed and 2 for
 * refused arguments. Runs within one test share the folder, so a later run meets the outputs of
 * earlier ones and may need --overwrite. The tests that use pipes, links, permissions and signals
 * are left out on Windows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/file_util.h"
#include "base/utf8.h"
#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/tests/cli_fixtures.h"
#include "engine/image_io.h"
#include "test_support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(CliArgs, DefaultsMirrorThePanel) {
    CliOptions o;
    std::string error;
    ASSERT_EQ(ParseCliArgs({L"a.jpg"}, o, error), CliParse::Run);
    EXPECT_EQ(o.params.tolerance, 32);
    EXPECT_EQ(o.featherRadius, 1);
    EXPECT_FALSE(o.params.gradientAdapt || o.params.perceptual || o.params.autoTolerance || o.edgeAware ||
                 o.cleanFringe || o.overwrite);
    EXPECT_TRUE(o.params.cleanup && o.autoRemove);
    EXPECT_EQ(o.params.colorCount, 1);
    // Zero means that no number was given. It cannot be asked for, as --jobs 0 is refused.
    EXPECT_EQ(o.jobs, 0);
    EXPECT_EQ(o.inputs, std::vector<std::wstring>{L"a.jpg"});
}

TEST(CliArgs, EveryOptionSetsItsField) {
    CliOptions o;
    std::string error;
    // A wand position may be negative, since the parser knows nothing of the picture's size. After
    // the bare -- everything is an input, which is how a file called "--odd name.png" can be
    // named.
    ASSERT_EQ(ParseCliArgs({L"--tolerance", L"0", L"--feather", L"5", L"--gradient", L"--perceptual", L"--edge-aware",
                            L"--no-cleanup", L"--auto-tolerance", L"--multi-color", L"--clean-fringe", L"--wand",
                            L"3,-4", L"--wand", L"10,20", L"--no-auto", L"--out-dir", L"outs", L"--overwrite",
                            L"--jobs", L"3", L"x.png", L"--", L"--odd name.png", L"y.bmp"},
                           o, error),
              CliParse::Run)
        << error;
    EXPECT_EQ(o.params.tolerance, 0);
    EXPECT_EQ(o.featherRadius, 5);
    EXPECT_TRUE(o.params.gradientAdapt && o.params.perceptual && o.edgeAware && o.params.autoTolerance &&
                o.cleanFringe && o.overwrite);
    EXPECT_FALSE(o.params.cleanup || o.autoRemove);
    EXPECT_EQ(o.params.colorCount, 3);
    // Repeated --wand options add up in the order given instead of replacing one another.
    EXPECT_EQ(o.wandClicks, (std::vector<std::pair<int32_t, int32_t>>{{3, -4}, {10, 20}}));
    EXPECT_EQ(o.outputDir, L"outs");
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.inputs, (std::vector<std::wstring>{L"x.png", L"--odd name.png", L"y.bmp"}));
    // o still holds the folder from the first call, yet -o is accepted, although -o and --out-dir
    // in one command are refused. Leftovers of an earlier parse must not count.
    ASSERT_EQ(ParseCliArgs({L"-o", L"out.png", L"in.png"}, o, error), CliParse::Run);
    EXPECT_EQ(o.outputFile, L"out.png");
    // Help wins even when a valid input comes before it.
    EXPECT_EQ(ParseCliArgs({L"in.png", L"--help"}, o, error), CliParse::Help);
}

TEST(CliArgs, BadArgumentsAreRefusedWithAReason) {
    // Covers a missing value, numbers just outside their range (256 and -1 for the tolerance, 6
    // for the feather), trailing characters as in 3x, half a position, options that exclude each
    // other, unknown options and empty names.
    const std::vector<std::vector<std::wstring>> cases = {
        {},
        {L"--tolerance"},
        {L"--tolerance", L"256", L"a.png"},
        {L"--tolerance", L"-1", L"a.png"},
        {L"--tolerance", L"3x", L"a.png"},
        {L"--feather", L"6", L"a.png"},
        {L"--feather", L"1.5", L"a.png"},
        {L"--jobs", L"0", L"a.png"},
        {L"--wand", L"3", L"a.png"},
        {L"--wand", L"3,", L"a.png"},
        {L"--wand", L"a,b", L"a.png"},
        {L"--no-auto", L"a.png"},
        {L"-o", L"x.png", L"a.png", L"b.png"},
        {L"-o", L"x.png", L"--out-dir", L"d", L"a.png"},
        {L"--colour", L"a.png"},
        {L"-x", L"a.png"},
        {L"-o", L"", L"a.png"},
        {L"--out-dir", L"", L"a.png"},
    };
    for (const auto& args : cases) {
        // Fresh options for each case, so that no case can lean on what another one set.
        CliOptions o;
        std::string error;
        // The first case has no arguments, so args[0] may not be touched there.
        EXPECT_EQ(ParseCliArgs(args, o, error), CliParse::Error) << (args.empty() ? "" : WideToUtf8Path(args[0]));
        EXPECT_FALSE(error.empty());
    }
    CliRun r = RunArgs({L"--tolerance", L"300", L"a.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--tolerance"), std::string::npos);
    EXPECT_NE(r.err.find("usage: quillfen-cli"), std::string::npos);
    for (const wchar_t* option : {L"-o", L"--out-dir"}) {
        // An empty value is treated like a missing one. Otherwise it could pass for an output that
        // was not set.
        r = RunArgs({option, L"", L"a.png"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(WideToUtf8Path(option) + " needs a"), std::string::npos) << r.err;
    }
    // Fringe cleaning alone is work enough without the automatic removal.
    CliOptions o;
    std::string error;
    EXPECT_EQ(ParseCliArgs({L"--no-auto", L"--clean-fringe", L"cut.png"}, o, error), CliParse::Run) << error;
}

TEST(CliArgs, HelpDocumentsEveryOption) {
    CliRun r = RunArgs({L"--help"});
    EXPECT_EQ(r.status, 0);
    // The texts include the value names, so renaming a placeholder in the help breaks this as
    // well.
    for (const char* option : {"--tolerance N", "--feather R", "--gradient", "--perceptual", "--edge-aware",
                               "--no-cleanup", "--auto-tolerance", "--multi-color", "--clean-fringe", "--wand X,Y",
                               "--no-auto", "-o FILE", "--out-dir DIR", "--overwrite", "--jobs N", "--help",
                               "-nobg.png", "Exit status"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(CliPlan, OutputNamesFollowExport) {
    CliOptions o;
    o.inputs = {L"shots/cat.final.jpg", L"scan"};
    // Planning works on names alone; none of these files exist. Just the last extension goes, so
    // cat.final.jpg keeps its inner dot, and a name without an extension simply gets the ending.
    std::vector<BatchJob> jobs = PlanBatch(o);
    EXPECT_EQ(jobs[0].output, L"shots/cat.final-nobg.png");
    EXPECT_EQ(jobs[1].output, L"scan-nobg.png");
    // The folder of the input is dropped in favour of this one, and its closing slash must not be
    // doubled.
    o.outputDir = L"out/";
    jobs = PlanBatch(o);
    EXPECT_EQ(jobs[0].output, L"out/cat.final-nobg.png");
    EXPECT_EQ(jobs[1].output, L"out/scan-nobg.png");
}

TEST_F(CliFiles, RemovesTheBackgroundBesideTheInput) {
    std::wstring in = WriteImage(L"photo.png");
    // Without feathering the edge stays hard, so the alpha values can be checked exactly.
    CliRun r = RunArgs({L"--feather", L"0", in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[1/1] "), std::string::npos);
    EXPECT_NE(r.err.find("1 of 1 succeeded, 0 failed"), std::string::npos);
    RgbaImage out = Load(Path(L"photo-nobg.png"));
    ASSERT_EQ(out.width, 41);
    EXPECT_EQ(out.pixels[3], 0);                                  // background corner
    // Row 13, column 24 is pixel 13 * 41 + 24 = 557. Its alpha is at byte 557 * 4 + 3 = 2231.
    EXPECT_EQ(out.pixels[size_t(13 * 41 + 24) * 4 + 3], 255);     // disc centre
    EXPECT_EQ(out.pixels[size_t(13 * 41 + 24) * 4], 200);         // colours untouched
    // The default feather softens the edge: some alpha strictly between.
    r = RunArgs({L"--overwrite", in});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbaImage soft = Load(Path(L"photo-nobg.png"));
    int partial = 0;
    for (size_t i = 3; i < soft.pixels.size(); i += 4) partial += soft.pixels[i] > 0 && soft.pixels[i] < 255;
    EXPECT_GT(partial, 0);
}

TEST_F(CliFiles, NeverReplacesAnInputAndAsksBeforeReplacingAnOutput) {
    std::wstring in = WriteImage(L"a.png");
    // Kept to show at the end that none of the runs changed the input.
    const std::string before = ReadBytes(in);
    std::ofstream(NativePath(Path(L"a-nobg.png"))) << "keep me";
    CliRun r = RunArgs({in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --overwrite"), std::string::npos) << r.err;
    // The refusal has to come before the output is opened for writing, or the old content would be
    // lost in spite of the message.
    EXPECT_EQ(ReadBytes(Path(L"a-nobg.png")), "keep me");
    r = RunArgs({L"--overwrite", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadBytes(Path(L"a-nobg.png")), "keep me");
    // The input named as output, also through another spelling of the same path.
    for (const std::wstring& target : {in, W(dir_) + L"/./a.png"}) {
        // --overwrite covers outputs only. An input stays protected even with it, and the check
        // has to see through the extra /./ in the second spelling.
        r = RunArgs({L"--overwrite", L"-o", target, in});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("would replace an input"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadBytes(in), before);
}

TEST_F(CliFiles, AFailingFileDoesNotStopTheOthers) {
    std::wstring good1 = WriteImage(L"good1.png"), good2 = WriteImage(L"good2.png");
    std::wstring missing = Path(L"missing.png"), text = Path(L"notes.png");
    // Has the ending of a picture but not the content, so the failure must come from reading it
    // and not from its name.
    std::ofstream(NativePath(text)) << "not an image at all";
    // The bad files stand between the good ones, so the last input is reached only if the run goes
    // on after a failure.
    CliRun r = RunArgs({L"--jobs", L"2", good1, missing, text, good2});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAILED " + WideToUtf8Path(missing) + ": Cannot open file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FAILED " + WideToUtf8Path(text) + ": Unsupported image format"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 of 4 succeeded, 2 failed"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(NativePath(Path(L"good1-nobg.png"))));
    EXPECT_TRUE(fs::exists(NativePath(Path(L"good2-nobg.png"))));
    // A failed input leaves no output behind, not even an empty one.
    EXPECT_FALSE(fs::exists(NativePath(Path(L"notes-nobg.png"))));
}

TEST_F(CliFiles, OutputFolderMustExistAndOutputsMustNotClash) {
    std::wstring in = WriteImage(L"x.png");
    // A bad --out-dir concerns the whole run and counts as a refused argument with status 2. A bad
    // folder in -o, further down, fails that one file with status 1.
    CliRun r = RunArgs({L"--out-dir", Path(L"no such folder"), in});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    // -o into a missing folder fails that file with the save's message.
    r = RunArgs({L"-o", Path(L"no such folder/x-out.png"), in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAILED " + WideToUtf8Path(in) + ": Cannot create file"), std::string::npos) << r.err;

    fs::create_directories(dir_ / "outs");
    // Only the last ending is removed, so this gives x.bmp-nobg.png and keeps clear of x-nobg.png.
    std::wstring again = WriteImage(L"x.bmp.png");  // a different input ...
    fs::create_directories(dir_ / "sub");
    std::wstring same = W(dir_ / "sub") + L"/x.png";  // ... and one whose output name clashes
    {
        std::string error;
        ASSERT_TRUE(SavePng(same, DiscImage(), error)) << error;
    }
    // x.png and sub/x.png both lead to outs/x-nobg.png. The first in the list keeps the name and
    // is written, the later one fails.
    r = RunArgs({L"--out-dir", Path(L"outs"), in, again, same});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is also the output of " + WideToUtf8Path(in)), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "outs" / "x-nobg.png"));
    EXPECT_TRUE(fs::exists(dir_ / "outs" / "x.bmp-nobg.png"));
}

TEST_F(CliFiles, ParallelJobsGiveTheSameFilesAsOneJob) {
    std::vector<std::wstring> inputs;
    for (int i = 0; i < 5; ++i) {
        RgbaImage img = DiscImage();
        // Changes the red of pixel 40 * i, which lies in the background: for i = 3 that is pixel
        // 120, set to 30.
        img.pixels[size_t(i) * 4 * 40] = uint8_t(10 * i);  // each file a little different
        inputs.push_back(WriteImage(L"in" + std::to_wstring(i) + L".png", img));
    }
    fs::create_directories(dir_ / "one");
    fs::create_directories(dir_ / "many");
    std::vector<std::wstring> one{L"--edge-aware", L"--feather", L"2", L"--clean-fringe", L"--out-dir", Path(L"one")};
    std::vector<std::wstring> many{L"--edge-aware", L"--feather", L"2", L"--clean-fringe", L"--jobs", L"4",
                                   L"--out-dir", Path(L"many")};
    one.insert(one.end(), inputs.begin(), inputs.end());
    many.insert(many.end(), inputs.begin(), inputs.end());
    // Put in front, so that the two runs differ in nothing but the number of jobs and the folder.
    one.insert(one.begin(), {L"--jobs", L"1"});
    ASSERT_EQ(RunArgs(one).status, 0);
    CliRun r = RunArgs(many);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 5; ++i) {
        std::wstring name = L"in" + std::to_wstring(i) + L"-nobg.png";
        // The bytes must agree, so neither the order in which the workers finish nor any state
        // they share may show in a file.
        EXPECT_EQ(ReadBytes(Path(L"one/" + name)), ReadBytes(Path(L"many/" + name))) << i;
        std::string progress = "[";  // built in steps: GCC 12 warns wrongly on a + chain here
        progress += std::to_string(i + 1);
        progress += "/5] ";
        // Looks for the counters [1/5] to [5/5] without asking for an order among the lines.
        EXPECT_NE(r.err.find(progress), std::string::npos);
    }
}

TEST_F(CliFiles, WandClicksRunInOrderAfterOrInsteadOfAutoRemoval) {
    std::wstring in = WriteImage(L"w.png");
    // The click lands on the centre of the disc. With the automatic removal off, the disc
    // disappears and the background stays, the reverse of a normal run.
    CliRun r = RunArgs({L"--no-auto", L"--feather", L"0", L"--wand", L"24,13", in});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbaImage out = Load(Path(L"w-nobg.png"));
    EXPECT_EQ(out.pixels[size_t(13 * 41 + 24) * 4 + 3], 0);  // the disc went
    EXPECT_EQ(out.pixels[3], 255);                            // the background stayed
    // After the automatic removal a click on the transparent background changes nothing more.
    r = RunArgs({L"--overwrite", L"--feather", L"0", L"--wand", L"0,0", in});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbaImage both = Load(Path(L"w-nobg.png"));
    EXPECT_EQ(both.pixels[3], 0);
    EXPECT_EQ(both.pixels[size_t(13 * 41 + 24) * 4 + 3], 255);
}

TEST_F(CliFiles, UnicodePathsWork) {
    // A Chinese character, a space and accented letters, written as escapes so the source does not
    // depend on its encoding.
    std::wstring in = WriteImage(L"\u732b \u00e9t\u00e9.png");
    CliRun r = RunArgs({in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Load(Path(L"\u732b \u00e9t\u00e9-nobg.png")).width, 41);
}

TEST_F(CliFiles, InputsWithOneOutputClashHoweverTheyAreSpelled) {
    WriteImage(L"a.png");
    // PNG data under a .jpg name still loads, as the content decides the format. What matters here
    // is that a.jpg and a.png share the output a-nobg.png.
    std::ofstream(NativePath(Path(L"a.jpg")), std::ios::binary) << ReadBytes(Path(L"a.png"));
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const std::vector<std::vector<std::wstring>> spellings = {
        {L"a.jpg", L"./a.png"},
        {L"a.jpg", W(dir_) + L"/a.png"},
        {L"sub/../a.jpg", L".//a.png"},
    };
    // Without this folder sub/../a.jpg would not resolve on systems that look up each part of a
    // path.
    fs::create_directories(dir_ / "sub");
    for (const auto& inputs : spellings) {
        CliRun r = RunArgs(inputs);
        EXPECT_EQ(r.status, 1) << WideToUtf8Path(inputs[1]);
        // The message names the first input as the user spelled it, not in the resolved form used
        // for comparing.
        EXPECT_NE(r.err.find("is also the output of " + WideToUtf8Path(inputs[0])), std::string::npos) << r.err;
        // Otherwise the first input of the next round would fail because its output exists, and
        // the clash would not be what is tested.
        fs::remove(dir_ / "a-nobg.png");
    }
    // A failing ASSERT leaves the test at once and would skip this line, so the checks above use
    // EXPECT.
    fs::current_path(before);
}

TEST_F(CliFiles, AnOutputFolderThatIsAFileIsSaidToBeNoFolder) {
    const std::wstring in = WriteImage(L"x.png");
    // The path exists but is the picture itself, so testing for existence alone would let it
    // through.
    CliRun r = RunArgs({L"--out-dir", in, in});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("output folder " + WideToUtf8Path(in) + " is not a folder"), std::string::npos) << r.err;
}

TEST_F(CliFiles, FringeCleaningAloneKeepsTheCutOut) {
    RgbaImage cut = DiscImage();
    for (size_t i = 0; i < cut.pixels.size(); i += 4) {
        // The background's red is at least 244 and the disc's is 200, so the limit of 240
        // separates them cleanly.
        if (cut.pixels[i] > 240) cut.pixels[i + 3] = 0;  // the white background already gone
    }
    const std::wstring in = WriteImage(L"cut.png", cut);
    CliRun r = RunArgs({L"--no-auto", L"--clean-fringe", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const RgbaImage out = Load(Path(L"cut-nobg.png"));
    ASSERT_EQ(out.pixels.size(), cut.pixels.size());
    // Compares the alpha alone: fringe cleaning may change colours but not the shape of the
    // cut-out.
    for (size_t i = 3; i < cut.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], cut.pixels[i]) << i / 4;
}

TEST_F(CliFiles, TemporariesOfAKilledRunGoWhenTheirFolderIsWrittenTo) {
    const std::wstring in = WriteImage(L"p.png");
    // Old enough to count as left behind. The files get this time by hand, so the test need not
    // wait.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    // Hexadecimal digits between ~qf and .tmp, in different lengths, mark a name as one of the
    // tool's temporaries.
    for (const char* name : {"~qf0123abcd.tmp", "~qf9f3.tmp", "~qf00000000.tmp"}) {
        std::ofstream(dir_ / name) << "left behind";
        fs::last_write_time(dir_ / name, old);
    }
    // Its name fits the pattern, so its recent time is all that protects it.
    std::ofstream(dir_ / "~qffeedbeef.tmp") << "being written";  // fresh: another run's
    std::ofstream(dir_ / "~qfnothex1.tmp") << "not ours";
    std::ofstream(dir_ / "notes.tmp") << "not ours";
    // These two are made old as well. That way it is their names that save them, not their age.
    fs::last_write_time(dir_ / "~qfnothex1.tmp", old);
    fs::last_write_time(dir_ / "notes.tmp", old);
    ASSERT_EQ(RunArgs({in}).status, 0);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    // The exact set also shows that the run removed its own temporary file.
    EXPECT_EQ(names, (std::set<std::string>{"p.png", "p-nobg.png", "~qffeedbeef.tmp", "~qfnothex1.tmp", "notes.tmp"}));
}

#ifndef _WIN32
TEST_F(CliFiles, PipesAndDevicesAreRefusedAsInputs) {
    const std::wstring fifo = Path(L"pipe.png");
    // Opening a pipe that has no writer would block, and /dev/zero has no end, so both must be
    // refused before any reading or the test would hang.
    ASSERT_EQ(mkfifo(WideToUtf8Path(fifo).c_str(), 0600), 0);
    // With an output folder given, the result for /dev/zero is not planned inside /dev.
    CliRun r = RunArgs({L"--out-dir", W(dir_), fifo, L"/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAILED " + WideToUtf8Path(fifo) + ": Not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FAILED /dev/zero: Not a regular file"), std::string::npos) << r.err;
}

TEST_F(CliFiles, AnOutputNameNearTheNameLimitIsWritten) {
    const std::wstring in = WriteImage(L"in.png");
    // Total lengths including .png: 250 is 246 letters and the ending. Common file systems allow
    // 255 bytes per name, so a temporary file beside the output must not be named by lengthening
    // the output's name.
    for (size_t length : {238u, 250u, 255u}) {
        const std::wstring name = std::wstring(length - 4, L'n') + L".png";
        CliRun r = RunArgs({L"-o", Path(name), in});
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(Load(Path(name)).width, 41) << length;
    }
}

TEST_F(CliFiles, OverwriteKeepsPermissionsAndWritesThroughALink) {
    const std::wstring in = WriteImage(L"in.png");
    const std::wstring out = Path(L"in-nobg.png");
    std::ofstream(NativePath(out)) << "old";
    // Owner read and write, group read. A replacement created with the usual permissions would be
    // likely to differ from this.
    fs::permissions(NativePath(out), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(RunArgs({L"--overwrite", in}).status, 0);
    EXPECT_EQ(fs::status(NativePath(out)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Load(out).width, 41);

    // A link to a file: the file it points to gets the result, the link stays.
    fs::remove(NativePath(out));
    std::ofstream(dir_ / "real.png") << "old";
    // A relative target is looked up from the folder of the link, so this points to the real.png
    // beside it.
    fs::create_symlink("real.png", NativePath(out));
    CliRun r = RunArgs({in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --overwrite"), std::string::npos) << r.err;
    ASSERT_EQ(RunArgs({L"--overwrite", in}).status, 0);
    EXPECT_TRUE(fs::is_symlink(NativePath(out)));
    EXPECT_EQ(Load(Path(L"real.png")).width, 41);

    // A link that leads nowhere is not replaced without --overwrite; with it,
    // the link itself becomes the file.
    fs::remove(NativePath(out));
    fs::create_symlink("missing.png", NativePath(out));
    // The usual existence test follows links and finds nothing here, so the tool has to look at
    // the link itself to refuse.
    r = RunArgs({in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --overwrite"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(NativePath(out)));
    ASSERT_EQ(RunArgs({L"--overwrite", in}).status, 0);
    EXPECT_FALSE(fs::is_symlink(NativePath(out)));
    EXPECT_EQ(Load(out).width, 41);
}

TEST_F(CliFiles, AStopSignalRemovesTheTemporaryFileBeingWritten) {
    for (int signal : {SIGINT, SIGTERM}) {
        const std::wstring target = Path(L"result.png");
        // The signal has to end a process, so a child takes it and the test program survives to
        // look at the folder.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RemoveTemporariesOnStopSignals();
            // The file below is opened by hand, so this call is what makes its name known to the
            // signal handling.
            const std::wstring temporary = TemporaryPathFor(target);
            std::FILE* f = std::fopen(WideToUtf8Path(temporary).c_str(), "wb");
            std::fputs("half a PNG", f);
            std::fflush(f);
            std::raise(signal);
            // _exit also skips destructors and the rest of the test program, so a surviving child
            // could neither delete the shared folder nor run further tests.
            _exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the signal itself and not exit normally after cleaning up, so that
        // a calling shell can tell it was stopped.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Empty also means that no result.png appeared, and it gives the second signal a fresh
        // start.
        EXPECT_TRUE(fs::is_empty(dir_)) << "the temporary file is gone";
    }
}
#endif

}  // namespace
