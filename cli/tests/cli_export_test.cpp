// The grow / shrink and export options of the command line, the colour
// description it carries from input to output, and its stage timings.
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/tests/cli_fixtures.h"
#include "engine/export_options.h"
#include "engine/fringe_cleaning.h"
#include "engine/removal_pipeline.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The steps the tool runs, by hand: one automatic removal, then fringe
// cleaning and the export options on the result.
struct Steps {
    // The zero default equals the tool's own default for --grow, so a plain Steps{} stands for a
    // run without options.
    int32_t grow = 0;
    bool cleanFringe = false;
    ExportOptions exportOptions;
};

// Takes the picture by value, so the caller's copy keeps its background and can serve again. The
// settings passed here have to match the command line's defaults: the tests compare the tool's
// file with this result byte for byte.
RgbaImage RemovedByHand(RgbaImage img, int32_t grow) {
    SoftMask soft;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so does not
    // compile in a function that returns an image.
    EXPECT_TRUE(ComputeRemovalMask(img, MakeRemovalSettings(RemovalParams{}, 1, false, grow), RemovalTarget{}, soft));
    ApplyRemovalMask(img, soft);
    return img;
}

// The PNG file the steps give for img, with desc written when given.
Bytes ExportByHand(RgbaImage img, const Steps& steps, bool removal = true,
                   const ColourDescription* desc = nullptr) {
    // With removal false the picture counts as cut out already and steps.grow has no effect, since
    // growing belongs to the removal mask.
    if (removal) img = RemovedByHand(std::move(img), steps.grow);
    if (steps.cleanFringe) CleanColorFringe(img);
    // Changes img in place, so a trim alters the size that EncodePng sees below. The returned
    // plane goes into the file only for maskOnly.
    const Bytes plane = ApplyExportOptions(img, steps.exportOptions);
    SaveOptions options;
    options.description = desc;
    // SaveOptions holds a pointer to the plane, which therefore has to live until EncodePng
    // returns.
    if (steps.exportOptions.maskOnly) options.greyPlane = &plane;
    Bytes png;
    std::string error;
    EXPECT_TRUE(EncodePng(img, png, error, options)) << error;
    return png;
}

// ReadBytes gives a string and ExportByHand a byte vector; this brings both to one type for
// comparing.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// PNG stores its numbers with the highest byte first: 00 00 01 E0 gives 480. The casts come before
// the shifts because a byte of 128 or more shifted left by 24 would not fit a signed int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The chunk types of a PNG file in order.
std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte checksum, so it takes 12 bytes more than its length: IHDR with 13 data bytes leads
    // from 8 to 33. The condition keeps the reads of length and type inside the file.
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at]))
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    return types;
}

// An ICC profile the loader accepts: its length in the header and the "acsp" signature.
Bytes Profile(size_t size) {
    // The size has to be at least 40, as the signature below fills bytes 36 to 39.
    Bytes p(size);
    // Varied filler, so that a shifted, cut or re-encoded profile no longer compares equal. It
    // must come before the header fields, which overwrite parts of it.
    for (size_t i = 0; i < size; ++i) p[i] = uint8_t(i * 7 + 3);
    // The length with its highest byte first: 480 is 0x01E0 and becomes 00 00 01 E0.
    p[0] = uint8_t(size >> 24);
    p[1] = uint8_t(size >> 16);
    p[2] = uint8_t(size >> 8);
    p[3] = uint8_t(size);
    std::memcpy(p.data() + 36, "acsp", 4);
    return p;
}

// The write callback for stb_image_write. The encoder may hand over its output in several pieces,
// so this adds to what the vector behind context already holds.
void AppendTo(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A JPEG of img with profile in one APP2 segment right after the start marker.
Bytes JpegWithProfile(const RgbaImage& img, const Bytes& profile) {
    Bytes jpg;
    // The 4 is the number of bytes per pixel in img. JPEG has no alpha, so the encoder drops that
    // channel.
    stbi_write_jpg_to_func(AppendTo, &jpg, img.width, img.height, 4, img.pixels.data(), 95);
    // The identifier with its closing zero, then piece number 1 of 1: 14 bytes ahead of the
    // profile itself.
    Bytes body = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    body.insert(body.end(), profile.begin(), profile.end());
    // The length field counts its own two bytes but not the marker. A 700-byte profile makes a
    // body of 714, so 716 is stored, as 02 CC. With 16 bits for the length, one segment holds a
    // profile of at most 65519 bytes.
    Bytes segment = {0xFF, 0xE2, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
    segment.insert(segment.end(), body.begin(), body.end());
    // The start marker is the two bytes FF D8, hence the offset of 2.
    jpg.insert(jpg.begin() + 2, segment.begin(), segment.end());
    return jpg;
}

TEST(CliArgs, GrowAndTheExportOptionsSetTheirFields) {
    CliOptions o;
    std::string error;
    ASSERT_EQ(ParseCliArgs({L"a.png"}, o, error), CliParse::Run);
    EXPECT_EQ(o.grow, 0);
    EXPECT_FALSE(o.exportOptions.trim || o.exportOptions.bleed || o.exportOptions.maskOnly || o.timings);
    EXPECT_EQ(o.exportOptions.padding, 0);
    // Both values sit at the end of their range. The -5 also shows that a value with a leading
    // minus is not mistaken for an option.
    ASSERT_EQ(ParseCliArgs({L"--grow", L"-5", L"--trim", L"--padding", L"1000", L"--bleed", L"--mask", L"--timings",
                            L"a.png"},
                           o, error),
              CliParse::Run)
        << error;
    EXPECT_EQ(o.grow, -5);
    EXPECT_TRUE(o.exportOptions.trim && o.exportOptions.bleed && o.exportOptions.maskOnly && o.timings);
    EXPECT_EQ(o.exportOptions.padding, 1000);
    // The opposite ends: a padding of 0 is valid when --trim is there, and 5 is the largest grow.
    ASSERT_EQ(ParseCliArgs({L"--padding", L"0", L"--grow", L"5", L"--trim", L"a.png"}, o, error), CliParse::Run);
    EXPECT_EQ(o.grow, 5);
    // Each export option is work enough on an image cut out already.
    for (const wchar_t* option : {L"--trim", L"--bleed", L"--mask"})
        EXPECT_EQ(ParseCliArgs({L"--no-auto", option, L"cut.png"}, o, error), CliParse::Run) << error;

    struct Bad {
        std::vector<std::wstring> args;
        const char* says;
    };
    // The text is searched for inside the message, so later rows can repeat just its beginning.
    // The ranges are tried one step outside, such as 6 and -6 for --grow. The last row shows that
    // --grow is no work of its own: without the automatic removal there is no mask to grow.
    const Bad bad[] = {
        {{L"--grow", L"6", L"a.png"}, "--grow takes a whole number from -5 to 5"},
        {{L"--grow", L"-6", L"a.png"}, "--grow takes"},
        {{L"--grow", L"1.5", L"a.png"}, "--grow takes"},
        {{L"a.png", L"--grow"}, "--grow needs a value"},
        {{L"--padding", L"3", L"a.png"}, "--padding is the margin of --trim and needs it"},
        {{L"--trim", L"--padding", L"1001", L"a.png"}, "--padding takes a whole number from 0 to 1000"},
        {{L"--trim", L"--padding", L"-1", L"a.png"}, "--padding takes"},
        {{L"--no-auto", L"--grow", L"2", L"a.png"}, "--no-auto leaves nothing to do"},
    };
    for (const Bad& b : bad) {
        // Goes through the whole command instead of the parser alone, so the exit status and the
        // usage text on the error stream are checked too.
        const CliRun r = RunArgs(b.args);
        EXPECT_EQ(r.status, 2) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: quillfen-cli"), std::string::npos);
    }
}

// Help that was asked for goes to the normal output with status 0, whereas a refused command line
// prints its usage on the error stream with status 2.
TEST(CliArgs, HelpGivesTheNewOptionsWithTheirRanges) {
    const CliRun r = RunArgs({L"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"--grow N", "-5 to 5 (default 0)", "--trim", "--padding N", "0 to 1000 (default 0)",
                             "--bleed", "--mask", "--timings", "expands * and ?"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(CliFiles, TheDefaultsWriteTheFileOfTheStepsAloneByteForByte) {
    const std::wstring in = WriteImage(L"p.png");
    ASSERT_EQ(RunArgs({in}).status, 0);
    // Starts from the picture in memory while the tool starts from p.png. The two agree because
    // PNG keeps the pixels exactly.
    const Bytes expected = ExportByHand(DiscImage(), Steps{});
    EXPECT_EQ(AsBytes(ReadBytes(Path(L"p-nobg.png"))), expected);
    // Options at their defaults, said out loud, change nothing either.
    ASSERT_EQ(RunArgs({L"--overwrite", L"--grow", L"0", in}).status, 0);
    EXPECT_EQ(AsBytes(ReadBytes(Path(L"p-nobg.png"))), expected);
    // The input carries no colour description, so the output must not gain a chunk for one.
    EXPECT_EQ(ChunkTypes(expected), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST_F(CliFiles, EachOptionGivesTheFileOfItsSteps) {
    const std::wstring in = WriteImage(L"p.png");
    struct Case {
        std::vector<std::wstring> args;
        Steps steps;
    };
    std::vector<Case> cases;
    for (int32_t grow : {-2, 1, 3}) {
        // The steps start at their defaults and the next line sets the one field that the
        // arguments change. Arguments and steps have to be kept in agreement by hand.
        cases.push_back({{L"--grow", std::to_wstring(grow)}, Steps{}});
        cases.back().steps.grow = grow;
    }
    cases.push_back({{L"--trim"}, Steps{}});
    cases.back().steps.exportOptions.trim = true;
    cases.push_back({{L"--trim", L"--padding", L"3"}, Steps{}});
    cases.back().steps.exportOptions.trim = true;
    cases.back().steps.exportOptions.padding = 3;
    cases.push_back({{L"--bleed"}, Steps{}});
    cases.back().steps.exportOptions.bleed = true;
    // Joined with a grow so that the mask shows the changed edge, not just the default one.
    cases.push_back({{L"--mask", L"--grow", L"-1"}, Steps{}});
    cases.back().steps.exportOptions.maskOnly = true;
    cases.back().steps.grow = -1;
    // The result without options. Comparing against it catches an option that both the tool and
    // the steps ignore, which would otherwise pass as equal.
    const Bytes plain = ExportByHand(DiscImage(), Steps{});
    // Set by the --trim case without padding and used by the padded one, so the unpadded case has
    // to come first in the list.
    int32_t trimmedSide = 0;
    for (const Case& c : cases) {
        std::vector<std::wstring> args = c.args;
        // The cases share one output name, apart from the mask, so later runs meet the file of an
        // earlier one.
        args.insert(args.end(), {L"--overwrite", in});
        const CliRun r = RunArgs(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes got = AsBytes(ReadBytes(Path(c.steps.exportOptions.maskOnly ? L"p-mask.png" : L"p-nobg.png")));
        EXPECT_EQ(got, ExportByHand(DiscImage(), c.steps)) << WideToUtf8Path(c.args[0]);
        EXPECT_NE(got, plain) << WideToUtf8Path(c.args[0]) << " changed nothing";
        if (c.steps.exportOptions.trim) {
            // Around the disc of radius 8 (cleaned up and feathered), square,
            // and the padding on each side.
            const RgbaImage trimmed = Load(Path(L"p-nobg.png"));
            const int32_t padding = c.steps.exportOptions.padding;
            if (padding == 0) trimmedSide = trimmed.width;
            // A disc of radius 8 spans 17 pixels, which leaves room for a slightly softened edge
            // but not for the untrimmed 41 x 29.
            EXPECT_LT(trimmedSide, 20);
            // A padding of 3 adds 6 to the width and to the height, 3 on either side.
            EXPECT_EQ(trimmed.width, trimmedSide + 2 * padding);
            EXPECT_EQ(trimmed.height, trimmedSide + 2 * padding);
        }
    }
}

TEST_F(CliFiles, FringeCleaningComesBeforeTrimAndBleed) {
    // A cut-out whose far background is white and whose near background, a
    // ring around the subject that holds the whole trimmed border, is grey, both fully transparent, with a
    // half-transparent edge: fringe cleaning estimates the backdrop from the
    // border, which trimming or bleeding first would change.
    RgbaImage cut{31, 23, Bytes(31 * 23 * 4)};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x) {
            uint8_t* p = cut.pixels.data() + (y * 31 + x) * 4;
            const int dx = x - 16, dy = y - 11, d2 = dx * dx + dy * dy;
            // Squared distances: subject up to radius 4, edge up to 5, ring up to 10. The visible
            // part is 11 pixels wide, 15 with the padding of 2, so a corner of the trimmed picture
            // lies 7 across and 7 down from the centre: 98, still inside the ring's 100. A larger
            // padding or a smaller ring would let white into the border.
            const bool subject = d2 <= 16, edge = !subject && d2 <= 25, ring = !subject && !edge && d2 <= 100;
            const uint8_t v = subject ? 40 : edge ? 140 : ring ? 128 : 252;
            p[0] = v;
            p[1] = uint8_t(subject ? 90 : v);
            p[2] = uint8_t(subject ? 200 : v);
            // Ring and far background differ in colour alone. Their alpha is 0 in both, so the
            // trim ignores them.
            p[3] = uint8_t(subject ? 255 : edge ? 128 : 0);
        }
    const std::wstring in = WriteImage(L"cut.png", cut);
    Steps steps;
    steps.cleanFringe = true;
    steps.exportOptions.trim = true;
    steps.exportOptions.padding = 2;
    steps.exportOptions.bleed = true;
    const CliRun r = RunArgs({L"--no-auto", L"--clean-fringe", L"--trim", L"--padding", L"2", L"--bleed", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes got = AsBytes(ReadBytes(Path(L"cut-nobg.png")));
    // The removal is off here to match --no-auto.
    EXPECT_EQ(got, ExportByHand(cut, steps, false));

    // The order shows: trimming first gives another file.
    RgbaImage trimmedFirst = cut;
    ExportOptions trimOnly;
    trimOnly.trim = true;
    trimOnly.padding = 2;
    // Used for its change to the picture in place; the returned plane is not needed.
    ApplyExportOptions(trimmedFirst, trimOnly);
    Steps rest;
    rest.cleanFringe = true;
    rest.exportOptions.bleed = true;
    EXPECT_NE(got, ExportByHand(trimmedFirst, rest, false));
}

TEST_F(CliFiles, AMaskIsAGreyPngOfTheAlpha) {
    const std::wstring in = WriteImage(L"m.png");
    ASSERT_EQ(RunArgs({L"--mask", L"--trim", L"--padding", L"1", in}).status, 0);
    const Bytes png = AsBytes(ReadBytes(Path(L"m-mask.png")));
    // The signature takes 8 bytes and the IHDR chunk 25, so a longer file is sure to contain the
    // two bytes read next.
    ASSERT_GT(png.size(), 33u);
    // The IHDR data begins at byte 16 with a 4-byte width and a 4-byte height, which puts the bit
    // depth at 24 and the colour type at 25.
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 0) << "colour type: grey";
    // Its grey levels are the alpha of the trimmed cut-out, whose colours it drops.
    RgbaImage cutOut = RemovedByHand(DiscImage(), 0);
    ExportOptions trim;
    trim.trim = true;
    trim.padding = 1;
    ApplyExportOptions(cutOut, trim);
    const RgbaImage mask = Load(Path(L"m-mask.png"));
    ASSERT_EQ(mask.width, cutOut.width);
    ASSERT_EQ(mask.height, cutOut.height);
    int partial = 0;
    for (size_t i = 0; i < mask.pixels.size(); i += 4) {
        const uint8_t alpha = cutOut.pixels[i + 3];
        // The loader expands grey to four channels, so red, green and blue must all equal the
        // alpha, and the mask itself is opaque.
        ASSERT_EQ(mask.pixels[i], alpha) << i / 4;
        ASSERT_EQ(mask.pixels[i + 1], alpha) << i / 4;
        ASSERT_EQ(mask.pixels[i + 2], alpha) << i / 4;
        ASSERT_EQ(mask.pixels[i + 3], 255) << i / 4;
        partial += alpha > 0 && alpha < 255;
    }
    // Without this check a mask of pure black and white would pass, and the comparison would say
    // nothing about soft edges.
    EXPECT_GT(partial, 0) << "the soft edge shows as grey";
}

TEST_F(CliFiles, TheInputsColourDescriptionIsWrittenUnchangedButNotIntoAMask) {
    // A PNG with gAMA, cHRM and a profile, and a JPEG with a profile.
    ColourDescription png;
    png.iccProfile = Profile(480);
    png.iccName = "Studio RGB";
    png.gamma = 45455;
    png.hasChromaticities = true;
    // White point, red, green and blue as x and y pairs, in the units of 1/100000 that PNG uses:
    // 31270 is 0.3127.
    png.chromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    {
        SaveOptions options;
        options.description = &png;
        std::string error;
        ASSERT_TRUE(SavePng(Path(L"tagged.png"), DiscImage(), error, options)) << error;
    }
    ColourDescription jpeg;
    // Another size than the PNG's profile, so the two cannot be confused.
    jpeg.iccProfile = Profile(700);
    {
        const Bytes jpg = JpegWithProfile(DiscImage(), jpeg.iccProfile);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the tool opens it.
        std::ofstream(NativePath(Path(L"camera.jpg")), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpg.data()), std::streamsize(jpg.size()));
    }
    // A PNG that says only sRGB.
    ColourDescription srgb;
    srgb.srgbIntent = 1;
    {
        SaveOptions options;
        options.description = &srgb;
        std::string error;
        ASSERT_TRUE(SavePng(Path(L"srgb.png"), DiscImage(), error, options)) << error;
    }
    struct Case {
        const wchar_t* input;
        // Also compared as an address further down, to pick out the PNG case.
        const ColourDescription* expected;
        std::vector<std::string> chunks;  // between IHDR and the first IDAT
    };
    const Case cases[] = {
        {L"tagged.png", &png, {"cHRM", "gAMA", "iCCP"}},
        {L"camera.jpg", &jpeg, {"iCCP"}},
        {L"srgb.png", &srgb, {"sRGB"}},
    };
    // The tool refuses an output folder that does not exist, so both are made first.
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "masks");
    for (const Case& c : cases) {
        const std::wstring in = Path(c.input);
        ASSERT_EQ(RunArgs({L"--out-dir", Path(L"out"), in}).status, 0) << WideToUtf8Path(in);
        // Cuts the name at its first dot: tagged.png becomes out/tagged-nobg.png.
        const std::wstring out = Path(L"out/" + std::wstring(c.input).substr(0, std::wstring(c.input).find(L'.')) + L"-nobg.png");
        const std::vector<std::string> types = ChunkTypes(AsBytes(ReadBytes(out)));
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(types.begin() + 1, types.begin() + 1 + std::ptrdiff_t(c.chunks.size())),
                  c.chunks)
            << WideToUtf8Path(c.input);
        ColourDescription read;
        Load(out, &read);
        // All the fields are compared, also those the input lacks, so nothing may be made up on
        // the way: the sRGB file must come back with an empty profile.
        EXPECT_EQ(read.iccProfile, c.expected->iccProfile) << WideToUtf8Path(c.input);
        EXPECT_EQ(read.gamma, c.expected->gamma);
        EXPECT_EQ(read.srgbIntent, c.expected->srgbIntent);
        EXPECT_EQ(read.hasChromaticities, c.expected->hasChromaticities);
        EXPECT_EQ(read.chromaticities, c.expected->chromaticities);
        // A profile in a JPEG has no name to compare; the one in a PNG does.
        if (c.expected == &png) {
            EXPECT_EQ(read.iccName, "Studio RGB");
        }

        // A mask holds no colour, so it carries none of it.
        ASSERT_EQ(RunArgs({L"--mask", L"--out-dir", Path(L"masks"), in}).status, 0);
        const std::wstring mask = Path(L"masks/" + std::wstring(c.input).substr(0, std::wstring(c.input).find(L'.')) + L"-mask.png");
        EXPECT_EQ(ChunkTypes(AsBytes(ReadBytes(mask))), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}))
            << WideToUtf8Path(c.input);
    }
}

TEST_F(CliFiles, TimingsAddTheStagesToEachFilesLine) {
    const std::wstring in = WriteImage(L"t.png");
    CliRun r = RunArgs({L"--timings", in});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* stage : {" s: load ", ", removal ", ", export ", ", save "})
        EXPECT_NE(r.err.find(stage), std::string::npos) << r.err;
    // The counterpart without the option. It needs --overwrite because the first run left its
    // output behind.
    r = RunArgs({L"--overwrite", in});
    EXPECT_EQ(r.err.find("load"), std::string::npos) << r.err;
}

}  // namespace
