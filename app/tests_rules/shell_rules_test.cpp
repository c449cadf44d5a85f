// The shell's plain rules, natively and under Wine alike.
#include "app/shell_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chrome/status_line.h"
#include "engine/export_name.h"

namespace {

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

TEST(StartupRules, DataFolderIsLocalAppDataOnlyForAPackagedInstallation) {
    const std::wstring exe = L"C:\\apps\\Quillfen";
    const std::wstring local = L"C:\\Users\\ann\\AppData\\Local";
    const std::wstring tooLong(260, L'x');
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
    const Case cases[] = {
        {96, 1920, 1040, {1180, 800}, {760, 660}},
        {96, 1280, 720, {1180, 720}, {760, 660}},
        {144, 3840, 2100, {1770, 1200}, {1140, 990}},
        {144, 1600, 1000, {1600, 1000}, {1140, 990}},
        {120, 2560, 1400, {1475, 1000}, {950, 825}},
        {168, 4000, 3000, {2065, 1400}, {1330, 1155}},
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
    ASSERT_EQ(DefaultExportName(fits).size(), 259u);
    EXPECT_EQ(ProposedExportName(fits), DefaultExportName(fits));
    std::wstring tooLong = L"C:\\" + std::wstring(260 - 5 - 3 - 4, L'a') + L".jpg";
    ASSERT_EQ(DefaultExportName(tooLong).size(), 260u);
    EXPECT_EQ(ProposedExportName(tooLong), L"output.png");
}

TEST(RequestRules, RequestsCarryTruncatedValuesAndTheSharedEdgeFlag) {
    SidePanel panel;
    struct Case {
        float tolerance, feather;
        bool edgeAware, multiColor;
        int32_t wantTolerance, wantFeather, wantColours;
    };
    const Case cases[] = {
        {254.9f, 0.99f, true, true, 254, 0, 3},
        {32.0f, 1.0f, false, false, 32, 1, 1},
        {0.5f, 4.999f, true, false, 0, 4, 1},
        {255.0f, 5.0f, false, true, 255, 5, 3},
    };
    for (const Case& c : cases) {
        panel.toleranceValue = c.tolerance;
        panel.featherValue = c.feather;
        panel.edgeAware = c.edgeAware;
        panel.multiColor = c.multiColor;
        RemovalRequest r = RequestSettings(panel, 7, false, false, 0, 0);
        EXPECT_EQ(r.params.tolerance, c.wantTolerance) << c.tolerance;
        EXPECT_EQ(r.featherRadius, c.wantFeather) << c.feather;
        EXPECT_EQ(r.params.colorCount, c.wantColours);
        EXPECT_EQ(r.edgeAware, c.edgeAware);
        EXPECT_EQ(r.colorRefine, c.edgeAware);
        EXPECT_EQ(r.generation, 7u);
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
    EXPECT_TRUE(wand.apply && wand.wand);
    EXPECT_EQ(wand.wandX, 4);
    EXPECT_EQ(wand.wandY, 2);
}

TEST(RequestImage, OneSharedCopyUntilThePixelsChange) {
    Document doc;
    doc.image.width = 3;
    doc.image.height = 2;
    doc.image.pixels.assign(24, 90);
    std::shared_ptr<const RgbaImage> first = RequestImage(doc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixels, doc.image.pixels);
    EXPECT_NE(first->pixels.data(), doc.image.pixels.data()) << "a copy: the document goes on editing its own";
    EXPECT_EQ(RequestImage(doc), first) << "nothing changed: the same copy";

    doc.image.pixels[3] = 17;
    NotePixelsChanged(doc);
    EXPECT_TRUE(SnapshotIsStale(doc));
    std::shared_ptr<const RgbaImage> second = RequestImage(doc);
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
        case kHardnessIndex: return int(std::lround(PanelBrush(panel).hardness * 100.0f));
        case kToleranceIndex: return CurrentRemovalParams(panel).tolerance;
        default: return RequestSettings(panel, 0, false, false, 0, 0).featherRadius;
    }
}

TEST(PanelValues, EveryKnobPositionShowsTheValueTheBrushAndTheRemovalUse) {
    for (unsigned dpi : {96u, 120u, 144u}) {
        SidePanel panel;
        panel.LayoutPanel(ScaleByDpi(dpi, 1000), ScaleByDpi(dpi, 700), dpi);
        for (int i = 0; i < kSliderCount; ++i) {
            PanelSlider& slider = panel.sliders[i];
            float last = -1;
            for (int x = slider.rect.x0 - 3; x <= slider.rect.x1 + 3; ++x) {
                panel.SliderValueFromX(slider, x);
                const float v = panel.ValueOf(slider);
                ASSERT_EQ(v, std::round(v)) << "slider " << i << " at " << x << ", " << dpi << " dpi";
                ASSERT_GE(v, slider.minValue);
                ASSERT_LE(v, slider.maxValue);
                ASSERT_GE(v, last) << "the knob never runs backwards";
                last = v;
                ASSERT_EQ(LabelNumber(v), UsedValue(panel, i)) << "slider " << i << " at " << x << ", " << dpi
                                                               << " dpi, value " << v;
            }
            EXPECT_EQ(last, slider.maxValue);
        }
        // The keys' steps stay on whole values too.
        PanelSlider& feather = panel.sliders[kFeatherIndex];
        panel.featherValue = 0;
        for (int step = 0; step < 6; ++step) {
            EXPECT_EQ(LabelNumber(panel.featherValue), UsedValue(panel, kFeatherIndex));
            panel.StepSlider(feather, 1);
        }
    }
}

}  // namespace
