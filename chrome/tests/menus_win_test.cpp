// The real popup menus, caught at the point where they would be shown: their
// items, flags and owner, and the owner-drawn items measured and drawn at the
// owner's DPI, with the right-to-left layout of the menu's device context.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chrome/command_ids.h"
#include "chrome/menus.h"
#include "chrome/theme.h"
#include "i18n/language_files.h"
#include "win/gdi.h"

namespace {

// Called for each test with the same class name. From the second call on RegisterClassExW fails
// because the class exists, which does no harm: CreateWindowExW finds the earlier one. The window
// is not made visible.
HWND CreateOwner() {
    static const wchar_t kClass[] = L"QuillfenMenuTestOwner";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, kClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// A copy of one menu item, taken while the menu exists, so the tests can look at it after the menu
// is destroyed. The text is copied; record is a borrowed pointer and may be followed only while
// the menu is shown.
struct ShownItem {
    UINT type = 0;
    UINT state = 0;
    UINT id = 0;
    std::wstring text;  // plain items and submenus
    const MenuItemData* record = nullptr;
    std::vector<ShownItem> children;
};

// Copies a menu and its submenus, item by item in menu order, calling itself for each submenu.
std::vector<ShownItem> ReadMenu(HMENU menu) {
    std::vector<ShownItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
        info.dwTypeData = text;
        // One less than the buffer, whose elements all start at zero, so the last one stays zero
        // and the text ends even if it is longer than the buffer.
        info.cch = 511;
        // TRUE means that the second argument is a position. Ids would not do, since the
        // placeholder's id is 0 and names no particular item.
        EXPECT_TRUE(GetMenuItemInfoW(menu, UINT(i), TRUE, &info));
        ShownItem item;
        item.type = info.fType;
        item.state = info.fState;
        item.id = info.wID;
        // An owner-drawn item has its text in the record its item data points to and not in the
        // menu itself, so it is taken from there. Submenu entries can be owner-drawn as well, and
        // this branch covers them too.
        if (info.fType & MFT_OWNERDRAW) {
            item.record = reinterpret_cast<const MenuItemData*>(info.dwItemData);
            if (item.record) item.text = item.record->text;
        } else {
            item.text = text;
        }
        if (info.hSubMenu) item.children = ReadMenu(info.hSubMenu);
        items.push_back(std::move(item));
    }
    return items;
}

// Puts a recording function in the place where a popup would open. A real popup runs its own
// message loop until someone closes it; here the show call comes back at once, with what it was
// given kept in the members.
class ShownMenus : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        owner_ = CreateOwner();
        ASSERT_TRUE(owner_);
        SetPopupMenuFunction([this](HMENU menu, UINT flags, int x, int y, HWND owner) {
            ++shows_;
            x_ = x;
            y_ = y;
            menu_ = menu;
            flags_ = flags;
            shownOwner_ = owner;
            // The items are read before whileShown_ runs, because the callbacks look through
            // items_. Both happen inside the show call, while the menu and its records still
            // exist.
            items_ = ReadMenu(menu);
            if (whileShown_) whileShown_();
        });
    }
    void TearDown() override {
        // The recording function holds this fixture's address, so it has to be taken out before
        // the fixture is destroyed.
        SetPopupMenuFunction(nullptr);
        DestroyWindow(owner_);
    }

    HWND owner_ = nullptr;
    int shows_ = 0;
    HMENU menu_ = nullptr;
    UINT flags_ = 0;
    int x_ = 0;
    int y_ = 0;
    HWND shownOwner_ = nullptr;
    // Replaced as a whole by each show, so after two shows it holds the second menu only.
    std::vector<ShownItem> items_;
    std::function<void()> whileShown_;
};

TEST_F(ShownMenus, AppMenuItemsFlagsAndOwner) {
    AppMenuInput input;
    input.languages = {{L"en", L"English"}, {L"ja", L"\x65E5\x672C\x8A9E"}};
    input.currentLanguage = L"ja";
    ShowAppMenu(owner_, input, 900, 40);

    ASSERT_EQ(shows_, 1);
    EXPECT_EQ(shownOwner_, owner_);
    // Top-right corner at the anchor (the menu button's bottom-right), left to right.
    EXPECT_EQ(flags_, UINT(TPM_RIGHTALIGN | TPM_TOPALIGN));
    // TPM_TOPALIGN is zero, so the equality above already admits just the right-align bit. This
    // line names the one flag that would turn the menu's layout around.
    EXPECT_FALSE(flags_ & TPM_LAYOUTRTL);
    EXPECT_EQ(x_, 900);
    EXPECT_EQ(y_, 40);
    // menu_ keeps the handle value only. Once ShowAppMenu has returned it names no menu, so
    // anything the tests want from it must have been read in the recording function.
    EXPECT_FALSE(IsMenu(menu_)) << "destroyed once closed";
    const size_t k = kAppMenuLeadingEntries;
    ASSERT_EQ(items_.size(), k + 5);

    EXPECT_EQ(items_[k].id, UINT(CmdToggleTheme));
    EXPECT_EQ(items_[k].text, L"Dark theme");
    // Every item is ours to draw, in one font and one text column.
    for (int i : {0, 1, 2, 4}) EXPECT_TRUE(items_[k + size_t(i)].type & MFT_OWNERDRAW) << i;

    ASSERT_EQ(items_[k + 1].children.size(), 2u);
    EXPECT_EQ(items_[k + 1].text, L"Language");
    EXPECT_TRUE(items_[k + 1].children[1].type & MFT_OWNERDRAW);
    EXPECT_EQ(items_[k + 1].children[1].id, 1001u);

    ASSERT_EQ(items_[k + 2].children.size(), 1u);
    const ShownItem& placeholder = items_[k + 2].children[0];
    EXPECT_TRUE(placeholder.type & MFT_OWNERDRAW);
    EXPECT_TRUE(placeholder.state & MFS_GRAYED) << "the placeholder cannot be chosen";
    EXPECT_EQ(placeholder.id, 0u);

    EXPECT_TRUE(items_[k + 3].type & MFT_SEPARATOR);
    EXPECT_EQ(items_[k + 4].id, UINT(CmdAbout));
    EXPECT_EQ(items_[k + 4].text, L"About Quillfen");
    // Paste needs a picture on the clipboard, Copy an image: neither here.
    EXPECT_EQ(items_[0].id, UINT(CmdPasteImage));
    EXPECT_TRUE(items_[0].state & MFS_GRAYED);
    EXPECT_EQ(items_[1].id, UINT(CmdCopyResult));
    EXPECT_TRUE(items_[1].state & MFS_GRAYED);
    EXPECT_EQ(items_[2].children.size(), 4u) << "the export options";
}

TEST_F(ShownMenus, RecordsLiveWhileTheMenuIsShown) {
    AppMenuInput input;
    input.languages = {{L"en", L"English"}};
    input.currentLanguage = L"en";
    // Each item points to its own record. If the records sat in storage that moved while more were
    // added, the earlier items would point to the old place; reading all ten through their
    // pointers covers that.
    for (int i = 0; i < 10; ++i) input.recentFiles.push_back(L"C:\\f" + std::to_wstring(i) + L".png");
    std::vector<std::wstring> seen;
    whileShown_ = [&] {
        for (const ShownItem& item : items_[kAppMenuLeadingEntries + 2].children) {
            // A failed ASSERT leaves only this lambda, not the test. The size check after
            // ShowAppMenu then stops the test before it indexes into a short list.
            ASSERT_TRUE(item.record);
            seen.push_back(item.record->text);
        }
        ASSERT_TRUE(items_[kAppMenuLeadingEntries + 1].children[0].record);
        EXPECT_TRUE(items_[kAppMenuLeadingEntries + 1].children[0].record->checked);
    };
    ShowAppMenu(owner_, input, 900, 40);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], L"1: C:\\f0.png");
    EXPECT_EQ(seen[9], L"10: C:\\f9.png");
}

TEST_F(ShownMenus, ZoomMenuChecksTheCurrentPreset) {
    ShowZoomMenu(owner_, 0.996f);
    ASSERT_EQ(shows_, 1);
    EXPECT_EQ(flags_, UINT(TPM_BOTTOMALIGN | TPM_RIGHTALIGN));
    ASSERT_EQ(items_.size(), 8u);
    for (size_t i = 0; i < items_.size(); ++i) {
        EXPECT_EQ(items_[i].id, 1200u + i);
        // Zoom items are plain text items, so the check is a state bit of the menu itself. In the
        // application menu it is a field of the record instead.
        EXPECT_EQ((items_[i].state & MFS_CHECKED) != 0, i == 3) << i;
    }
    EXPECT_EQ(items_[0].text, L"25%");

    ShowZoomMenu(owner_, 1.2f);
    for (const ShownItem& item : items_) EXPECT_FALSE(item.state & MFS_CHECKED);
}

TEST_F(ShownMenus, MenuFontIsMadeAnewForEachAppMenu) {
    ShowAppMenu(owner_, {}, 900, 40);
    // This handle is good until the next ShowAppMenu, as the end of the test shows. Callers should
    // ask CurrentMenuFont again and not keep it.
    HFONT font = CurrentMenuFont();
    ASSERT_TRUE(font);
    LOGFONTW logFont{};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
    const int dpi = int(GetDpiForWindow(owner_));
    // A negative lfHeight asks for a character height without the internal leading. The product is
    // divided as integers: 13 at 96 dpi, and at 144 dpi 1872 / 96 = 19.5, cut to 19.
    EXPECT_EQ(logFont.lfHeight, -(dpi * 13 / 96));
    EXPECT_STREQ(logFont.lfFaceName, L"Segoe UI");
    ShowAppMenu(owner_, {}, 900, 40);
    // GetObjectW returns 0 for a handle that no longer names an object, which is how the deletion
    // can be seen from outside.
    EXPECT_EQ(GetObjectW(font, sizeof logFont, &logFont), 0) << "the previous font is deleted";
    EXPECT_TRUE(CurrentMenuFont());
}

TEST_F(ShownMenus, MeasureUsesTheTextExtentInMenuFont) {
    ShowAppMenu(owner_, {}, 900, 40);  // makes menuFont
    const unsigned dpi = GetDpiForWindow(owner_);
    MenuItemData record{L"Recent entry text", false, true, {}};
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    // The same pointer that ReadMenu finds in a shown item's data. The record must outlive the
    // call, as it does here on the stack.
    measure.itemData = reinterpret_cast<ULONG_PTR>(&record);
    ASSERT_TRUE(MeasureMenuItem(owner_, measure));

    // Repeats the measurement independently, with the same window's DC and the same font, then
    // puts the extent through OwnerDrawnItemSize. Another font or DPI on either side would give
    // different numbers.
    ScopedWindowDc screen(owner_);
    ScopedSelectObject font(screen.Get(), CurrentMenuFont());
    SIZE extent{};
    GetTextExtentPoint32W(screen.Get(), record.text.c_str(), int(record.text.size()), &extent);
    MenuItemSize expected = OwnerDrawnItemSize(extent.cx, extent.cy, dpi);
    EXPECT_EQ(int(measure.itemWidth), expected.width);
    EXPECT_EQ(int(measure.itemHeight), expected.height);
    EXPECT_GT(extent.cx, 0);

    // The result tells the window procedure whether the message was for a menu item. For any other
    // control type it is false, and the caller has to handle the message elsewhere.
    MEASUREITEMSTRUCT notOurs{};
    notOurs.CtlType = ODT_BUTTON;
    EXPECT_FALSE(MeasureMenuItem(owner_, notOurs));
}

// Draws one item into a w x h DIB whose DC has the menu's right-to-left layout.
struct DrawnItem {
    static constexpr int w = 240;
    static constexpr int h = 24;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    DWORD layoutAfter = 0;

    DrawnItem(HWND owner, const MenuItemData& record, UINT state) {
        void* bits = nullptr;
        // The order of these three matters at the end of the constructor: they go in reverse, so
        // the selection ends first, then the DC, then the bitmap. GDI does not delete a bitmap
        // that is still selected into a DC.
        ScopedBitmap bitmap(CreateTopDownDib(w, h, 32, &bits));
        ScopedMemoryDc dc(nullptr);
        ScopedSelectObject select(dc.Get(), bitmap.Get());
        // With this layout x runs from the right edge, so an item drawn without undoing it would
        // come out with the check at the right.
        SetLayout(dc.Get(), LAYOUT_RTL);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemState = state;
        draw.hDC = dc.Get();
        draw.rcItem = {0, 0, w, h};
        draw.itemData = reinterpret_cast<ULONG_PTR>(&record);
        EXPECT_TRUE(DrawMenuItem(owner, draw));
        layoutAfter = GetLayout(dc.Get());
        // GDI may hold drawing calls back in a batch. They must be carried out before the bitmap's
        // memory is read directly.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        // Copied out because the bitmap and its memory are gone when the constructor returns.
        pixels.assign(p, p + w * h);
        // The top byte is cleared because GDI drawing leaves no dependable value there, and the
        // comparisons are made on whole numbers.
        for (uint32_t& px : pixels) px &= 0xFFFFFF;
    }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * w + x]; }
    // Counts over the full height in the columns from x0 up to but not including x1.
    int CountNot(uint32_t background, int x0, int x1) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != background;
        return n;
    }
    int Count(uint32_t colour) const {
        int n = 0;
        for (uint32_t px : pixels) n += px == colour;
        return n;
    }
};

uint32_t SysColour(int index) {
    // A COLORREF holds red in the lowest byte, while the pixels here hold it in the third: pure
    // red is 0x0000FF in the one and 0xFF0000 in the other.
    COLORREF c = GetSysColor(index);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

TEST_F(ShownMenus, DrawnItemsReadLeftToRightWithTheCheckOnTheLeft) {
    ShowAppMenu(owner_, {}, 900, 40);
    const unsigned dpi = GetDpiForWindow(owner_);
    const int textLeft = ScaleByDpi(dpi, 26);
    const int checkLeft = ScaleByDpi(dpi, 7);

    DrawnItem checked(owner_, {L"Deutsch", true, true, {}}, 0);
    const uint32_t menu = SysColour(COLOR_MENU);
    EXPECT_EQ(checked.At(0, 0), menu);
    EXPECT_GT(checked.CountNot(menu, checkLeft, textLeft), 0) << "check mark at the left";
    EXPECT_GT(checked.CountNot(menu, textLeft, textLeft + 40), 0) << "text right of the check";
    // The width is fixed at 240, so the last 100 columns start at 140. At 96 dpi the text starts
    // at 26 and has 114 pixels before it would reach them.
    EXPECT_EQ(checked.CountNot(menu, DrawnItem::w - 100, DrawnItem::w), 0) << "nothing mirrored to the right";
    EXPECT_EQ(checked.layoutAfter, DWORD(LAYOUT_RTL)) << "the menu's layout is put back";

    DrawnItem unchecked(owner_, {L"Deutsch", false, true, {}}, 0);
    EXPECT_EQ(unchecked.CountNot(menu, 0, textLeft), 0);
    // Count takes exact matches only. Smoothed glyph edges are blends of text and background, so
    // the checks ask for some pixels in the pure colour and not for a certain number.
    EXPECT_GT(unchecked.Count(SysColour(COLOR_MENUTEXT)), 0);

    DrawnItem selected(owner_, {L"Deutsch", false, true, {}}, ODS_SELECTED);
    EXPECT_EQ(selected.At(0, 0), SysColour(COLOR_HIGHLIGHT));
    EXPECT_GT(selected.Count(SysColour(COLOR_HIGHLIGHTTEXT)), 0);

    DrawnItem greyed(owner_, {L"(no recent files)", false, false, {}}, ODS_GRAYED | ODS_SELECTED);
    EXPECT_GT(greyed.Count(SysColour(COLOR_GRAYTEXT)), 0);
    EXPECT_EQ(greyed.Count(SysColour(COLOR_HIGHLIGHTTEXT)), 0) << "greyed wins over selected";
}

}  // namespace
