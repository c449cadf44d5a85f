// The two menus as data: texts, ids, checks and the greyed placeholder, and the
// owner-drawn item geometry, without showing anything.
#include <gtest/gtest.h>

#include "chrome/command_ids.h"
#include "chrome/menus.h"
#include "i18n/language_files.h"

namespace {

using Kind = MenuEntry::Kind;

// The expected texts below are the English ones, so each test starts from ResetLocalization and
// ends with it again. A language left set by one test would otherwise change the texts the next
// one compares.
class AppMenuData : public ::testing::Test {
protected:
    void SetUp() override { ResetLocalization(); }
    void TearDown() override { ResetLocalization(); }
};

// The current language is the second one listed, so a check on it cannot be mistaken for a default
// check on the first entry. The remaining fields keep their defaults: light theme and no recent
// files.
AppMenuInput TwoLanguages() {
    AppMenuInput input;
    input.languages = {{L"en", L"English"}, {L"de", L"Deutsch"}};
    input.currentLanguage = L"de";
    return input;
}

TEST_F(AppMenuData, StructureWithNoRecentFiles) {
    std::vector<MenuEntry> menu = BuildAppMenuEntries(TwoLanguages());
    const size_t k = kAppMenuLeadingEntries;
    // Five entries follow the leading ones, in this order: theme, language, recent files,
    // separator, About. The size is asserted because the lines below index up to k + 4.
    ASSERT_EQ(menu.size(), k + 5);
    EXPECT_EQ(menu[k].kind, Kind::OwnerDrawn);
    EXPECT_EQ(menu[k].id, unsigned(CmdToggleTheme));
    EXPECT_EQ(menu[k].item.text, L"Dark theme") << "light theme on: the item offers the dark one";

    ASSERT_EQ(menu[k + 1].kind, Kind::Submenu);
    EXPECT_EQ(menu[k + 1].item.text, L"Language");
    ASSERT_EQ(menu[k + 1].children.size(), 2u);
    const MenuEntry& english = menu[k + 1].children[0];
    const MenuEntry& german = menu[k + 1].children[1];
    EXPECT_EQ(english.kind, Kind::OwnerDrawn);
    // Language ids are 1000 plus the position in input.languages, so English at 0 is 1000 and
    // German at 1 is 1001. The code of the language plays no part in the id.
    EXPECT_EQ(english.id, 1000u);
    EXPECT_EQ(english.item.text, L"English");
    EXPECT_FALSE(english.item.checked);
    EXPECT_EQ(german.id, 1001u);
    EXPECT_EQ(german.item.text, L"Deutsch");
    EXPECT_TRUE(german.item.checked) << "the current language carries the check";
    EXPECT_TRUE(german.item.enabled);

    ASSERT_EQ(menu[k + 2].kind, Kind::Submenu);
    EXPECT_EQ(menu[k + 2].item.text, L"Recent files");
    ASSERT_EQ(menu[k + 2].children.size(), 1u);
    const MenuEntry& placeholder = menu[k + 2].children[0];
    EXPECT_EQ(placeholder.kind, Kind::OwnerDrawn);
    // The placeholder has no command: its id is 0, the same number LanguageItemId gives for an
    // index out of its range. It also stays disabled, so there is nothing to choose.
    EXPECT_EQ(placeholder.id, 0u);
    EXPECT_EQ(placeholder.item.text, L"(no recent files)");
    EXPECT_FALSE(placeholder.item.enabled);
    EXPECT_FALSE(placeholder.item.checked);

    EXPECT_EQ(menu[k + 3].kind, Kind::Separator);
    EXPECT_EQ(menu[k + 4].kind, Kind::OwnerDrawn);
    EXPECT_EQ(menu[k + 4].id, unsigned(CmdAbout));
    EXPECT_EQ(menu[k + 4].item.text, L"About Quillfen");
}

TEST_F(AppMenuData, DarkThemeOffersLightAndRecentFilesAreNumberedFromOne) {
    AppMenuInput input = TwoLanguages();
    input.darkTheme = true;
    input.recentFiles = {L"C:\\shots\\mug.png", L"D:\\logo &co.jpg"};
    std::vector<MenuEntry> menu = BuildAppMenuEntries(input);
    const size_t k = kAppMenuLeadingEntries;
    EXPECT_EQ(menu[k].item.text, L"Light theme");
    const std::vector<MenuEntry>& recent = menu[k + 2].children;
    ASSERT_EQ(recent.size(), 2u);
    // Ids count from zero while the shown numbers count from one: the file at index 0 has id 1100
    // and the text "1: ...", the one at index 1 has id 1101 and "2: ...".
    EXPECT_EQ(recent[0].id, 1100u);
    EXPECT_EQ(recent[0].item.text, L"1: C:\\shots\\mug.png");
    EXPECT_EQ(recent[1].id, 1101u);
    // In an ordinary menu text a single & marks the next letter as the access key. The builder
    // neither doubles nor drops it, so whoever draws the item must show it literally.
    EXPECT_EQ(recent[1].item.text, L"2: D:\\logo &co.jpg") << "paths are shown as they are";
    for (const MenuEntry& entry : recent) {
        EXPECT_TRUE(entry.item.enabled);
        EXPECT_FALSE(entry.item.checked);
    }
}

TEST_F(AppMenuData, CurrentLanguageNotListedChecksNothing) {
    AppMenuInput input = TwoLanguages();
    input.currentLanguage = L"DE";  // codes are case-sensitive
    const std::vector<MenuEntry> menu = BuildAppMenuEntries(input);
    const size_t k = kAppMenuLeadingEntries;
    // "DE" matches neither "en" nor "de", and the builder does not fall back to some other entry:
    // a language menu without a check is a valid result.
    for (const MenuEntry& entry : menu[k + 1].children) EXPECT_FALSE(entry.item.checked);
}

// Paste and Copy first, with their shortcuts and enabled as the shell says;
// then the export options, checked as set, with the padding presets.
TEST_F(AppMenuData, ClipboardItemsAndExportOptionsComeFirst) {
    AppMenuInput input = TwoLanguages();
    for (bool can : {false, true}) {
        // The two flags are kept opposite in both rounds, so an item that followed the other's
        // flag would fail. With can false, Paste is greyed and Copy enabled.
        input.canPaste = can;
        input.canCopy = !can;
        const std::vector<MenuEntry> menu = BuildAppMenuEntries(input);
        EXPECT_EQ(menu[0].id, unsigned(CmdPasteImage));
        EXPECT_EQ(menu[0].item.text, L"Paste image");
        EXPECT_EQ(menu[0].item.shortcut, L"Ctrl+V");
        EXPECT_EQ(menu[0].item.enabled, can);
        EXPECT_EQ(menu[1].id, unsigned(CmdCopyResult));
        EXPECT_EQ(menu[1].item.text, L"Copy result");
        EXPECT_EQ(menu[1].item.shortcut, L"Ctrl+C");
        EXPECT_EQ(menu[1].item.enabled, !can);
        EXPECT_EQ(menu[3].kind, Kind::Separator);
    }
    // The values are positional: trim on, padding 8, bleed off, mask only on. The mix of true and
    // false shows up below as checked, "8 px", unchecked and checked.
    input.exportOptions = {true, 8, false, true};
    const std::vector<MenuEntry> menu = BuildAppMenuEntries(input);
    ASSERT_EQ(menu[2].kind, Kind::Submenu);
    EXPECT_EQ(menu[2].item.text, L"Export options");
    const std::vector<MenuEntry>& options = menu[2].children;
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].id, unsigned(CmdExportTrim));
    EXPECT_TRUE(options[0].item.checked);
    EXPECT_EQ(options[1].item.text, L"Padding (8 px)");
    ASSERT_EQ(options[1].children.size(), size_t(kPaddingPresetCount));
    for (int i = 0; i < kPaddingPresetCount; ++i) {
        // A padding command is CmdPaddingFirst plus the index into kPaddingPresets, so the ids and
        // that table must keep the same order. Just the preset equal to the current padding is
        // checked.
        EXPECT_EQ(options[1].children[size_t(i)].id, unsigned(CmdPaddingFirst + i));
        EXPECT_EQ(options[1].children[size_t(i)].item.checked, kPaddingPresets[i] == 8) << i;
    }
    // Fixes the place of the 8 px preset in the table: inserting a smaller preset moves it and
    // fails here.
    EXPECT_EQ(options[1].children[4].item.text, L"8 px");
    EXPECT_EQ(options[2].id, unsigned(CmdExportBleed));
    EXPECT_FALSE(options[2].item.checked);
    EXPECT_EQ(options[3].id, unsigned(CmdExportMask));
    EXPECT_EQ(options[3].item.text, L"Mask only");
    EXPECT_TRUE(options[3].item.checked);
    EXPECT_TRUE(menu[kAppMenuLeadingEntries].item.shortcut.empty()) << "the theme item has none";
}

TEST_F(AppMenuData, BackdropMenuChecksTheCurrentChoice) {
    // Both arrays are in menu order, and the argument of BuildBackdropMenuEntries is an index into
    // that same order: 2 checks Black and leaves the other three unchecked.
    const unsigned ids[] = {CmdBackdropChecker, CmdBackdropWhite, CmdBackdropBlack, CmdBackdropCustom};
    const wchar_t* texts[] = {L"Checkerboard", L"White", L"Black", L"Custom colour..."};
    for (int current = 0; current < 4; ++current) {
        const std::vector<MenuEntry> menu = BuildBackdropMenuEntries(current);
        ASSERT_EQ(menu.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(menu[size_t(i)].id, ids[i]);
            EXPECT_EQ(menu[size_t(i)].item.text, texts[i]);
            EXPECT_EQ(menu[size_t(i)].item.checked, i == current);
        }
    }
}

TEST(MenuIds, LanguageItemsNeverTakeAnotherMenusNumbers) {
    // Language ids run from 1000 to 1099. Index 99 still gives 1099, but index 100 would give
    // 1100, which is the first recent file's id, so from there on the result is 0.
    const struct {
        size_t index;
        unsigned id;
    } cases[] = {{0, 1000}, {63, 1063}, {64, 1064}, {99, 1099}, {100, 0}, {107, 0}, {500, 0}};
    for (const auto& c : cases) EXPECT_EQ(LanguageItemId(c.index), c.id) << c.index;
}

TEST(ZoomMenuData, TextsIdsAndTheCheckedPreset) {
    std::vector<MenuEntry> menu = BuildZoomMenuEntries(1.0f);
    const wchar_t* texts[] = {L"25%", L"50%", L"75%", L"100%", L"150%", L"200%", L"400%", L"800%"};
    ASSERT_EQ(menu.size(), 8u);
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].kind, Kind::Text);
        EXPECT_EQ(menu[i].id, 1200u + i);
        EXPECT_EQ(menu[i].item.text, texts[i]);
    }

    // A preset is checked when the zoom is close to it, not when it is merely the nearest: 0.996
    // and 1.004 both count as 100% (index 3), while 1.2 lies between 100% and 150% and checks
    // nothing. Values beyond either end, 0.05 and 32, check nothing either.
    const struct {
        float zoom;
        int checked;  // index, -1 for none
    } cases[] = {{0.996f, 3}, {1.2f, -1}, {0.25f, 0}, {8.0f, 7}, {1.004f, 3}, {0.05f, -1}, {32.0f, -1}, {1.5f, 4}};
    for (const auto& c : cases) {
        std::vector<MenuEntry> entries = BuildZoomMenuEntries(c.zoom);
        for (int i = 0; i < int(entries.size()); ++i)
            EXPECT_EQ(entries[size_t(i)].item.checked, i == c.checked) << "zoom " << c.zoom << " item " << i;
    }
}

TEST(OwnerDrawnGeometry, At96And144Dpi) {
    // Each margin is scaled and cut to whole pixels by itself before it is added. At 120 dpi 26
    // becomes 32.5, so 32, and 12 becomes 15: 10 + 32 + 15 = 57. The height there is 16 + 10 = 26,
    // below the minimum of 27.
    const struct {
        int cx, cy;
        unsigned dpi;
        int width, height;
    } sizes[] = {
        {50, 15, 96, 88, 23},    // text + 26 + 12; text height + 8
        {50, 13, 96, 88, 22},    // never lower than 22
        {0, 0, 96, 38, 22},      // an empty text still gets room for the check
        {50, 19, 144, 107, 33},  // 39 + 18; max(19 + 12, 33)
        {50, 22, 144, 107, 34},
        {10, 16, 120, 57, 27},   // 32 + 15; floor(22 * 1.25) = 27
    };
    for (const auto& c : sizes) {
        MenuItemSize size = OwnerDrawnItemSize(c.cx, c.cy, c.dpi);
        EXPECT_EQ(size.width, c.width) << c.dpi << " dpi, " << c.cx;
        EXPECT_EQ(size.height, c.height) << c.dpi << " dpi, " << c.cy;
    }
    // The first argument is the item's left edge: 3 + 7 = 10 and 3 + 26 = 29 at 96 dpi. At 144 dpi
    // 7 scales to 10.5 and is cut to 10, and 26 becomes 39. The text begins exactly where the
    // check column ends.
    MenuItemColumns at96 = OwnerDrawnItemColumns(3, 96);
    EXPECT_EQ(at96.checkLeft, 10);
    EXPECT_EQ(at96.checkRight, 29);
    EXPECT_EQ(at96.textLeft, 29);
    MenuItemColumns at144 = OwnerDrawnItemColumns(0, 144);
    EXPECT_EQ(at144.checkLeft, 10);
    EXPECT_EQ(at144.checkRight, 39);
    EXPECT_EQ(at144.textLeft, 39);
}

}  // namespace
