/*
 * Pins the exact wording of the status line and the pixel position of the tooltip. The status
 * cases start from one shared set of inputs, change a few fields, build the text and then search
 * it for the zoom part, because the link is located by its text. The placement cases pass cursor,
 * box, work area and dpi as plain numbers, so they need no window.
 */
#include <gtest/gtest.h>

#include "chrome/side_panel.h"
#include "chrome/status_line.h"
#include "chrome/tooltip.h"

namespace {

// The expected strings below depend on these values: zoom is a factor, so 1 reads as 100%, and
// zero history bytes read as "Undo 0".
StatusInputs Image1024x768() {
    StatusInputs in;
    in.hasImage = true;
    in.width = 1024;
    in.height = 768;
    in.zoom = 1;
    in.tool = ToolKind::Erase;
    in.sizeValue = 32;
    in.historyBytes = 0;
    return in;
}

TEST(StatusLine, NoImageShowsTheHintWithoutALink) {
    StatusInputs in = Image1024x768();
    in.hasImage = false;
    in.hasPreview = true;  // a stale mask without an image changes nothing
    StatusLineText t = BuildStatusText(in);
    EXPECT_EQ(t.statusText, L"No image  -  Ctrl+O to open, or drag & drop a file");
    EXPECT_TRUE(t.zoomLinkText.empty());
    // A plain find for an empty string would return 0, so an empty link has to be treated as not
    // found.
    EXPECT_EQ(FindZoomLink(t.statusText, t.zoomLinkText), std::wstring::npos);
}

TEST(StatusLine, FieldsAreJoinedByTheTemplate) {
    StatusLineText t = BuildStatusText(Image1024x768());
    EXPECT_EQ(t.statusText, L"1024 x 768   |   Zoom 100%   |   Erase 32 px   |   Undo 0");
    EXPECT_EQ(t.zoomLinkText, L"Zoom 100%");
    // "1024 x 768" is 10 characters and the separator 7, so the link starts at index 17.
    EXPECT_EQ(FindZoomLink(t.statusText, t.zoomLinkText), 17u);
}

TEST(StatusLine, PreviewIsAnnouncedFirst) {
    StatusInputs in = Image1024x768();
    in.hasPreview = true;
    EXPECT_EQ(BuildStatusText(in).statusText,
              L"Preview (not applied)  |  1024 x 768   |   Zoom 100%   |   Erase 32 px   |   Undo 0");
}

TEST(StatusLine, TheShellsNoticeComesBeforeEverythingAndStandsAloneWithoutAnImage) {
    StatusInputs in = Image1024x768();
    in.hasPreview = true;
    in.notice = L"Exporting cat-nobg.png... 40%";
    StatusLineText t = BuildStatusText(in);
    EXPECT_EQ(t.statusText, L"Exporting cat-nobg.png... 40%  |  Preview (not applied)  |  1024 x 768   |   Zoom 100%"
                            L"   |   Erase 32 px   |   Undo 0");
    EXPECT_NE(FindZoomLink(t.statusText, t.zoomLinkText), std::wstring::npos) << "the link is still found";
    // The preview flag is still set here, yet without an image only the notice remains, and it
    // also replaces the hint.
    in.hasImage = false;
    in.notice = L"Opening IMG_0042.jpg...";
    EXPECT_EQ(BuildStatusText(in).statusText, L"Opening IMG_0042.jpg...");
}

// Zoom and size round to the nearest whole number, while history bytes are cut down to whole KiB:
// 1536 / 1024 gives 1 and 1023 gives 0.
TEST(StatusLine, NumbersAreRoundedOrTruncatedAsShown) {
    struct {
        float zoom;
        ToolKind tool;
        float size;
        int64_t bytes;
        const wchar_t* expected;
    } cases[] = {
        {0.3333f, ToolKind::Wand, 57.4f, 1536, L"7 x 3   |   Zoom 33%   |   Wand 57 px   |   Undo 1"},
        {2.0f, ToolKind::Hand, 199.6f, 1023, L"7 x 3   |   Zoom 200%   |   Hand 200 px   |   Undo 0"},
        {0.0667f, ToolKind::Restore, 1, 64LL << 20, L"7 x 3   |   Zoom 7%   |   Restore 1 px   |   Undo 65536"},
    };
    for (auto& c : cases) {
        StatusInputs in = Image1024x768();
        in.width = 7;
        in.height = 3;
        in.zoom = c.zoom;
        in.tool = c.tool;
        in.sizeValue = c.size;
        in.historyBytes = c.bytes;
        EXPECT_EQ(BuildStatusText(in).statusText, c.expected);
    }
    // An exact half may round either way; only the absence of a fraction is required.
    StatusInputs half = Image1024x768();
    half.sizeValue = 57.5f;
    const std::wstring text = BuildStatusText(half).statusText;
    EXPECT_TRUE(text.find(L"Erase 58 px") != std::wstring::npos || text.find(L"Erase 57 px") != std::wstring::npos)
        << "a whole number, not 57.5";
}

TEST(StatusLine, SetStatusTextFillsThePanel) {
    SidePanel panel;
    SetStatusText(panel, Image1024x768());
    EXPECT_EQ(panel.zoomLinkText, L"Zoom 100%");
    EXPECT_NE(panel.statusText.find(L"Zoom 100%"), std::wstring::npos);
}

TEST(StatusLine, LinkMissingFromTheTextGivesNoLink) {
    EXPECT_EQ(FindZoomLink(L"1024 x 768 | 100 % Zoom", L"Zoom 100%"), std::wstring::npos);
    // With two matches the first one wins, at index 2.
    EXPECT_EQ(FindZoomLink(L"a Zoom 100% b Zoom 100%", L"Zoom 100%"), 2u);
}

TEST(StatusLine, WholeNumberTexts) {
    EXPECT_EQ(WholeNumberText(80, "%"), L"80%");
    EXPECT_EQ(WholeNumberText(32.6), L"33");
    EXPECT_EQ(WholeNumberText(0), L"0");
    EXPECT_EQ(WholeNumberText(199.49), L"199");
}

// At 96 dpi the box sits 12 right of and 16 below the cursor and must end 2 pixels inside the work
// area, at 1598 and 958. Cursor x 1287 would end at 1599, so x becomes 1287 - 12 - 300 = 975. At
// 144 dpi the offsets are 18 and 24 and the margin 3.
TEST(TooltipPlacement, BelowRightFlippedAtTheWorkAreaEdges) {
    const PixelRect work = {0, 0, 1600, 960};
    struct {
        const char* what;
        int cx, cy, w, h;
        unsigned dpi;
        int x, y;
    } cases[] = {
        {"room everywhere", 500, 400, 300, 24, 96, 512, 416},
        {"fits exactly on the right", 1286, 400, 300, 24, 96, 1298, 416},  // 1298 + 300 = 1598
        {"one pixel too wide: flips left", 1287, 400, 300, 24, 96, 975, 416},
        {"bottom edge: flips above", 500, 919, 300, 24, 96, 512, 879},
        {"fits exactly at the bottom", 500, 918, 300, 24, 96, 512, 934},
        {"corner: both flip", 1500, 950, 300, 24, 96, 1188, 910},
        {"144 dpi offsets", 500, 400, 450, 36, 144, 518, 424},
        {"144 dpi flip", 1200, 400, 450, 36, 144, 732, 424},
    };
    for (auto& c : cases) {
        TooltipPlacement p = PlaceTooltip(c.cx, c.cy, c.w, c.h, work, c.dpi);
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.y, c.y) << c.what;
    }
}

TEST(TooltipPlacement, NeverLeftOfTheWorkAreaTopUnclamped) {
    const PixelRect work = {-1920, 40, 0, 1040};  // a monitor left of the primary, taskbar on top
    // Flipping left gives -1900 - 12 - 1950 = -3862, which is then raised to the left edge plus 2.
    TooltipPlacement p = PlaceTooltip(-1900, 60, 1950, 30, work, 96);  // wider than the area
    EXPECT_EQ(p.x, -1918);
    p = PlaceTooltip(-1000, 1030, 300, 1100, work, 96);  // taller than the area: goes above, unclamped
    EXPECT_EQ(p.y, 1030 - 16 - 1100);
}

}  // namespace
