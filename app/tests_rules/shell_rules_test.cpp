// The shell's plain rules, natively and under Wine alike.
#include "app/shell_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "chrome/status_line.h"
#include "engine/export_name.h"

namespace {

// Both kinds of slash count as separators, and the later one wins in a mixed path. The separator
// itself is dropped, so a file directly under the root gives an empty folder, while a path with no
// separator gives "." for the current folder.
TEST(StartupRules, FolderOfPathCutsBeforeTheLastSeparator) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Quillfen\\Quillfen.exe", L"C:\\Program Files\\Quillfen"},
        {L"C:/tools/Quillfen.exe", L"C:/tools"},
        {L"C:\\mixed/dir\\Quillfen.exe", L"C:\\mixed/dir"},
        {L"Quillfen.exe", L"."},
        {L"", L"."},
        {L"\\Quillfen.exe", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

// The local folder is used only when the installation is packaged and the folder is known, not
// empty and short enough. If one of these fails, the result is the executable's folder, unchanged
// and without a subfolder.
TEST(StartupRules, DataFolderIsLocalAppDataOnlyForAPackagedInstallation) {
    const std::wstring exe = L"C:\\apps\\Quillfen";
    const std::wstring local = L"C:\\Users\\ann\\AppData\\Local";
    const std::wstring tooLong(260, L'x');
    // The limit of 259 characters applies to the local folder alone, not to the result: with the 9
    // characters of "\Quillfen" added, the accepted path has 268.
    const std::wstring longest(259, L'x');
    const std::wstring empty;
    EXPECT_EQ(DataFolderFor(true, &local, exe), local + L"\\Quillfen");
    EXPECT_EQ(DataFolderFor(false, &local, exe), exe);
    EXPECT_EQ(DataFolderFor(true, nullptr, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &empty, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &tooLong, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &longest, exe), longest + L"\\Quillfen");
}

TEST(StartupRules, WindowSizesScaleWithDpiAndStayInsideTheWorkArea) {
    struct Case {
        unsigned dpi;
        int workWidth, workHeight;
        WindowSize initial, minimum;
    };
    // Sizes are the 96 dpi values times dpi / 96, then width and height are each cut to the work
    // area on their own. At 144 dpi, 1180 x 800 becomes 1770 x 1200 and fits 3840 x 2100, but on
    // 1600 x 1000 both sides are cut. The minimum there is 1140 x 1000: only its height of 1080
    // was too large. In the last row even the minimum gives way to the screen.
    const Case cases[] = {
        {96, 1920, 1040, {1180, 800}, {760, 720}},
        {96, 1280, 720, {1180, 720}, {760, 720}},
        {144, 3840, 2100, {1770, 1200}, {1140, 1080}},
        {144, 1600, 1000, {1600, 1000}, {1140, 1000}},
        {120, 2560, 1400, {1475, 1000}, {950, 900}},
        {168, 4000, 3000, {2065, 1400}, {1330, 1260}},
        {96, 700, 500, {700, 500}, {700, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitialWindowSize(c.dpi, c.workWidth, c.workHeight), c.initial) << c.dpi << " " << c.workWidth;
        EXPECT_EQ(MinimumTrackSize(c.dpi, c.workWidth, c.workHeight), c.minimum) << c.dpi << " " << c.workWidth;
    }
}

TEST(ProposedExportNameTest, FollowsTheSourceAndFallsBackWhenTooLongForTheDialog) {
    struct Case {
        std::wstring path, want;
    };
    // Only the last extension of the file name is replaced. A dot in a folder name doesn't count,
    // so "my.folder\image" keeps its whole path, and ".png" is all extension, which leaves an
    // empty stem before the suffix.
    const Case cases[] = {
        {L"C:\\pics\\cat.jpg", L"C:\\pics\\cat-nobg.png"},
        {L"C:\\pics\\photo.final.jpg", L"C:\\pics\\photo.final-nobg.png"},
        {L"C:\\pics\\scan", L"C:\\pics\\scan-nobg.png"},
        {L"C:/pics/cat.png", L"C:/pics/cat-nobg.png"},
        {L"C:\\my.folder\\image", L"C:\\my.folder\\image-nobg.png"},
        {L"C:\\pics\\.png", L"C:\\pics\\-nobg.png"},
        {L"", L"output.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedExportName(c.path), c.want) << c.path;

    // "-nobg.png" is 9 characters and ".jpg" 4: the name grows by 5.
    std::wstring fits = L"C:\\" + std::wstring(259 - 5 - 3 - 4, L'a') + L".jpg";
    // The source has 3 + 247 + 4 = 254 characters, so the name comes to 259. Asserting the length
    // first makes sure the comparison below really tests the longest name that is accepted.
    ASSERT_EQ(DefaultExportName(fits).size(), 259u);
    EXPECT_EQ(ProposedExportName(fits), DefaultExportName(fits));
    // One more letter gives 260. DefaultExportName still returns the long name; it is
    // ProposedExportName that drops it, folder included, for the plain fallback.
    std::wstring tooLong = L"C:\\" + std::wstring(260 - 5 - 3 - 4, L'a') + L".jpg";
    ASSERT_EQ(DefaultExportName(tooLong).size(), 260u);
    EXPECT_EQ(ProposedExportName(tooLong), L"output.png");
}

TEST(ProposedExportNameTest, MaskExportsAndPastedImagesGetTheirOwnNames) {
    // A mask export swaps the suffix and nothing else. An earlier "-nobg" belongs to the source's
    // name and stays, and an empty path gives the same fallback as without a mask.
    EXPECT_EQ(ProposedExportName(L"C:\\pics\\cat.jpg", true), L"C:\\pics\\cat-mask.png");
    EXPECT_EQ(ProposedExportName(L"C:\\pics\\cat-nobg.png", true), L"C:\\pics\\cat-nobg-mask.png");
    EXPECT_EQ(ProposedExportName(L"", true), L"output.png");
    struct Case {
        std::wstring folder;
        bool mask;
        std::wstring want;
    };
    // A separator is added only where the folder doesn't end in one. The name has 15 characters,
    // so a folder of 243 gives 243 + 1 + 15 = 259 and is kept. At 244 the total would be 260, and
    // the folder is left out while the name stays.
    const Case cases[] = {
        {L"C:\\Users\\ann\\Pictures", false, L"C:\\Users\\ann\\Pictures\\pasted-nobg.png"},
        {L"C:\\Users\\ann\\Pictures\\", false, L"C:\\Users\\ann\\Pictures\\pasted-nobg.png"},
        {L"D:\\", true, L"D:\\pasted-mask.png"},
        {L"", false, L"pasted-nobg.png"},
        {L"C:\\" + std::wstring(240, L'p'), false, L"C:\\" + std::wstring(240, L'p') + L"\\pasted-nobg.png"},
        {L"C:\\" + std::wstring(241, L'p'), false, L"pasted-nobg.png"},  // 260 would not fit
    };
    for (const Case& c : cases) EXPECT_EQ(PastedExportName(c.folder, c.mask), c.want) << c.folder;
}

// What the settings file holds for the backdrop and the export options, each
// value checked on its own.
TEST(StoredSettingsRules, EachValueIsCheckedAloneAndABadOneGivesItsDefault) {
    using Values = std::map<std::wstring, std::wstring>;
    // A key that isn't in the map reads as an empty string, so the rows below need to list only
    // the values they are about.
    auto parse = [](const Values& values) {
        return ParseStoredSettings([&](const wchar_t* key) {
            auto at = values.find(key);
            return at == values.end() ? std::wstring() : at->second;
        });
    };
    const StoredSettings none = parse({});
    EXPECT_EQ(none.backdrop, Backdrop{});
    EXPECT_FALSE(none.exportOptions.trim || none.exportOptions.bleed || none.exportOptions.maskOnly);
    EXPECT_EQ(none.exportOptions.padding, 0);

    // The colour's hex digits are accepted in mixed case, and 1000 is the largest padding allowed:
    // the table below refuses 1001.
    const StoredSettings all = parse({{L"backdrop", L"custom"}, {L"backdropColor", L"#10a0Ff"},
                                      {L"exportTrim", L"1"}, {L"exportPadding", L"1000"},
                                      {L"exportBleed", L"1"}, {L"exportMask", L"1"}});
    EXPECT_EQ(all.backdrop, (Backdrop{BackdropKind::Custom, 0x10A0FF, true}));
    EXPECT_TRUE(all.exportOptions.trim && all.exportOptions.bleed && all.exportOptions.maskOnly);
    EXPECT_EQ(all.exportOptions.padding, 1000);

    struct Case {
        const char* what;
        Values values;
        Backdrop backdrop;
        int32_t padding;
        bool trim;
    };
    // Kind and colour are judged apart, except that custom needs a valid colour and otherwise
    // falls back to the default backdrop. Padding out of range becomes 0 and isn't cut to 1000,
    // and "12px" isn't read as 12. Rows that pair a bad value with a good one show that the good
    // one survives.
    const Case cases[] = {
        {"custom without a colour", {{L"backdrop", L"custom"}}, Backdrop{}, 0, false},
        {"colour kept, kind unknown", {{L"backdrop", L"grey"}, {L"backdropColor", L"#000001"}},
         {BackdropKind::Checker, 0x000001, true}, 0, false},
        {"bad colour", {{L"backdrop", L"black"}, {L"backdropColor", L"red"}}, {BackdropKind::Black, 0x808080, false}, 0, false},
        {"padding over the range", {{L"exportPadding", L"1001"}, {L"exportTrim", L"1"}}, Backdrop{}, 0, true},
        {"padding negative", {{L"exportPadding", L"-4"}}, Backdrop{}, 0, false},
        {"padding not a number", {{L"exportPadding", L"12px"}}, Backdrop{}, 0, false},
        {"padding huge", {{L"exportPadding", L"99999999999"}}, Backdrop{}, 0, false},
        {"flag not 0 or 1", {{L"exportTrim", L"yes"}, {L"exportPadding", L"16"}}, Backdrop{}, 16, false},
    };
    for (const Case& c : cases) {
        const StoredSettings s = parse(c.values);
        EXPECT_EQ(s.backdrop, c.backdrop) << c.what;
        EXPECT_EQ(s.exportOptions.padding, c.padding) << c.what;
        EXPECT_EQ(s.exportOptions.trim, c.trim) << c.what;
    }
}

TEST(StoredSettingsRules, WrittenValuesReadBackAsTheyWere) {
    // The flag tells a chosen colour from the default one. Black chosen for custom, 0x000000 with
    // true, must come back as chosen although its number is zero.
    const Backdrop backdrops[] = {
        {}, {BackdropKind::White, 0x808080, false}, {BackdropKind::Black, 0xABCDEF, true},
        {BackdropKind::Custom, 0x000000, true}};
    const ExportOptions options[] = {{}, {true, 7, false, true}, {false, 1000, true, false}};
    for (const Backdrop& backdrop : backdrops) {
        for (const ExportOptions& option : options) {
            std::map<std::wstring, std::wstring> file;
            for (const auto& [key, value] : BackdropSettingsValues(backdrop)) file[key] = value;
            for (const auto& [key, value] : ExportSettingsValues(option)) file[key] = value;
            // Looking up a key that was not written yields an empty string from the map, which the
            // parser takes as a missing value.
            const StoredSettings back = ParseStoredSettings([&](const wchar_t* key) { return file[key]; });
            EXPECT_EQ(back.backdrop, backdrop);
            EXPECT_EQ(back.exportOptions.trim, option.trim);
            EXPECT_EQ(back.exportOptions.padding, option.padding);
            EXPECT_EQ(back.exportOptions.bleed, option.bleed);
            EXPECT_EQ(back.exportOptions.maskOnly, option.maskOnly);
        }
    }
    EXPECT_EQ(BackdropSettingsValues(Backdrop{}).size(), 1u) << "no colour before one was chosen";
}

TEST(RequestRules, RequestsCarryTruncatedValuesAndTheSharedEdgeFlag) {
    SidePanel panel;
    struct Case {
        float tolerance, feather;
        bool edgeAware, multiColor;
        int32_t wantTolerance, wantFeather, wantColours;
    };
    // Fractions are cut, not rounded: 254.9 gives 254 and 0.99 gives 0. Several colours means 3,
    // otherwise 1.
    const Case cases[] = {
        {254.9f, 0.99f, true, true, 254, 0, 3},
        {32.0f, 1.0f, false, false, 32, 1, 1},
        {0.5f, 4.999f, true, false, 0, 4, 1},
        {255.0f, 5.0f, false, true, 255, 5, 3},
    };
    for (const Case& c : cases) {
        // The panel is shared by the rows, so each row sets all four fields it depends on.
        panel.toleranceValue = c.tolerance;
        panel.featherValue = c.feather;
        panel.edgeAware = c.edgeAware;
        panel.multiColor = c.multiColor;
        RemovalRequest r = RequestSettings(panel, 7, false, false, 0, 0);
        EXPECT_EQ(r.params.tolerance, c.wantTolerance) << c.tolerance;
        EXPECT_EQ(r.featherRadius, c.wantFeather) << c.feather;
        EXPECT_EQ(r.params.colorCount, c.wantColours);
        EXPECT_EQ(r.edgeAware, c.edgeAware);
        // The one edge switch on the panel sets both edgeAware and colorRefine.
        EXPECT_EQ(r.colorRefine, c.edgeAware);
        EXPECT_EQ(r.generation, 7u);
        // The settings come without pixels; RequestImage is what supplies a copy of them.
        EXPECT_EQ(r.image, nullptr);
    }
    panel.gradientAdapt = true;
    panel.perceptual = true;
    panel.cleanup = false;
    panel.autoTolerance = true;
    RemovalParams p = CurrentRemovalParams(panel);
    EXPECT_TRUE(p.gradientAdapt && p.perceptual && p.autoTolerance);
    EXPECT_FALSE(p.cleanup);

    RemovalRequest wand = RequestSettings(panel, 9, true, true, 4, 2);
    // Different numbers for x and y make a swap of the two visible.
    EXPECT_TRUE(wand.apply && wand.wand);
    EXPECT_EQ(wand.wandX, 4);
    EXPECT_EQ(wand.wandY, 2);
}

TEST(RequestImage, OneSharedCopyUntilThePixelsChange) {
    Document doc;
    doc.image.width = 3;
    doc.image.height = 2;
    // 3 x 2 pixels of 4 bytes make 24.
    doc.image.pixels.assign(24, 90);
    std::shared_ptr<const RgbaImage> first = RequestImage(doc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixels, doc.image.pixels);
    EXPECT_NE(first->pixels.data(), doc.image.pixels.data()) << "a copy: the document goes on editing its own";
    EXPECT_EQ(RequestImage(doc), first) << "nothing changed: the same copy";

    doc.image.pixels[3] = 17;
    // Called after the write, this marks the snapshot stale, so the next RequestImage makes a new
    // copy instead of handing out the old one.
    NotePixelsChanged(doc);
    EXPECT_TRUE(SnapshotIsStale(doc));
    std::shared_ptr<const RgbaImage> second = RequestImage(doc);
    // The new copy replaces the shared pointer and leaves the old pixels alone, so a holder of
    // first can go on reading. Taking it also ends the stale state, as the last check shows.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->pixels[3], 17);
    EXPECT_EQ(first->pixels[3], 90) << "a request still reading the old copy sees it unchanged";
    EXPECT_FALSE(SnapshotIsStale(doc));
}

}  // namespace

namespace {

// What the slider's label says, read back as a number ("80%" -> 80).
int LabelNumber(float value) { return std::stoi(WholeNumberText(value)); }

// The number the brush or the removal actually runs with, in the label's units.
int UsedValue(const SidePanel& panel, int sliderIndex) {
    switch (sliderIndex) {
        case kSizeIndex: return int(PanelBrush(panel).radius);
        // Hardness is kept as a fraction while the label shows percent. Rounding keeps a product
        // slightly below 80 from being cut to 79.
        case kHardnessIndex: return int(std::lround(PanelBrush(panel).hardness * 100.0f));
        case kToleranceIndex: return CurrentRemovalParams(panel).tolerance;
        case kGrowIndex: return RequestSettings(panel, 0, false, false, 0, 0).grow;
        default: return RequestSettings(panel, 0, false, false, 0, 0).featherRadius;
    }
}

TEST(PanelValues, EveryKnobPositionShowsTheValueTheBrushAndTheRemovalUse) {
    // The dpi changes the slider's width in pixels, and with it which value belongs to which
    // position.
    for (unsigned dpi : {96u, 120u, 144u}) {
        SidePanel panel;
        panel.LayoutPanel(ScaleByDpi(dpi, 1000), ScaleByDpi(dpi, 700), dpi);
        for (int i = 0; i < kSliderCount; ++i) {
            PanelSlider& slider = panel.sliders[i];
            // One below the minimum, so the first position passes the order check whatever value
            // it gives.
            float last = slider.minValue - 1;
            // Three pixels past both ends are included, where the value must stay within the
            // slider's limits.
            for (int x = slider.rect.x0 - 3; x <= slider.rect.x1 + 3; ++x) {
                panel.SliderValueFromX(slider, x);
                const float v = panel.ValueOf(slider);
                // Wholeness is checked before the label is compared, since the label's text is a
                // whole number and could hide a fraction that the removal would cut off.
                ASSERT_EQ(v, std::round(v)) << "slider " << i << " at " << x << ", " << dpi << " dpi";
                ASSERT_GE(v, slider.minValue);
                ASSERT_LE(v, slider.maxValue);
                ASSERT_GE(v, last) << "the knob never runs backwards";
                last = v;
                ASSERT_EQ(LabelNumber(v), UsedValue(panel, i)) << "slider " << i << " at " << x << ", " << dpi
                                                               << " dpi, value " << v;
            }
            // The sweep must end on the maximum, so the top value can be reached with the mouse.
            EXPECT_EQ(last, slider.maxValue);
        }
        // The keys' steps stay on whole values too.
        PanelSlider& feather = panel.sliders[kFeatherIndex];
        panel.featherValue = 0;
        // The comparison comes before the step, so it covers the starting 0 as well as the values
        // that stepping produces.
        for (int step = 0; step < 6; ++step) {
            EXPECT_EQ(LabelNumber(panel.featherValue), UsedValue(panel, kFeatherIndex));
            panel.StepSlider(feather, 1);
        }
    }
}

}  // namespace
