// The menus as the shell opens them: contents read from the application state,
// and the main window's owner-draw messages reaching the menu code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_menus.h"
#include "app/main_window.h"
#include "chrome/command_ids.h"
#include "i18n/language_files.h"
#include "win/gdi.h"

namespace {

// Each test runs on a fresh AppState and a real, hidden main window, with the function that pops
// up menus replaced by one that records the owner and position and hands the menu to whileShown_.
// A test sets whileShown_, calls ShowAppMenu or ShowZoomMenu, which run it before they return, and
// then checks what it gathered. Menu handles and item records are read inside whileShown_, while
// the menu is sure to exist.
class ShellMenus : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        app_ = std::make_unique<AppState>();
        app_->instance = GetModuleHandleW(nullptr);
        InstallMenuHooks(*app_);
        ASSERT_TRUE(RegisterMainWindowClass(app_->instance));
        window_ = CreateMainWindow(*app_, 1000, 760);  // left hidden: nothing here needs it mapped
        ASSERT_TRUE(window_);
        SetPopupMenuFunction([this](HMENU menu, UINT, int x, int y, HWND owner) {
            owner_ = owner;
            shownAt_ = {x, y};
            if (whileShown_) whileShown_(menu);
        });
    }
    void TearDown() override {
        // The replacement captures this fixture, so it is taken out first; left in place, a later
        // popup would call into a destroyed object.
        SetPopupMenuFunction(nullptr);
        // window_ is still null when SetUp stopped at a failed assertion, since TearDown runs even
        // then.
        if (IsWindow(window_)) DestroyWindow(window_);
        // The message queue belongs to the thread, so whatever is left in it would reach the next
        // test.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Last, because the window was created on this state and may use it while it is being
        // destroyed.
        app_.reset();
    }

    static HMENU Submenu(HMENU menu, int position) { return GetSubMenu(menu, position); }
    static ULONG_PTR ItemData(HMENU menu, int position) {
        // Zeroed first, so a lookup that fails gives 0, which ItemText turns into an empty string.
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        GetMenuItemInfoW(menu, UINT(position), TRUE, &info);
        return info.dwItemData;
    }
    // The theme and About items are drawn by us; their text is in the record.
    static std::wstring ItemText(HMENU menu, int position) {
        const auto* record = reinterpret_cast<const MenuItemData*>(ItemData(menu, position));
        return record ? record->text : std::wstring();
    }
    // The item drawn by the main window into a 300 x 30 strip, as 0x00RRGGBB
    // pixels, top row first; empty when the window does not draw it.
    static constexpr int kStripWidth = 300, kStripHeight = 30;
    std::vector<uint32_t> DrawnItem(ULONG_PTR data) const {
        void* bits = nullptr;
        ScopedBitmap bitmap(CreateTopDownDib(kStripWidth, kStripHeight, 32, &bits));
        ScopedMemoryDc dc(nullptr);
        ScopedSelectObject select(dc.Get(), bitmap.Get());
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.hDC = dc.Get();
        draw.rcItem = {0, 0, kStripWidth, kStripHeight};
        draw.itemData = data;
        if (SendMessageW(window_, WM_DRAWITEM, 0, LPARAM(&draw)) != TRUE) return {};
        // GDI may batch its drawing; the bitmap's memory is complete only after the flush.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> pixels(p, p + kStripWidth * kStripHeight);
        // The fourth byte carries no colour, so it is cleared before pixels are compared.
        for (uint32_t& c : pixels) c &= 0x00FFFFFFu;
        return pixels;
    }
    // COLORREF holds red in the low byte, the bitmap holds it in the third: 0x00336699 becomes
    // 0x00996633.
    static COLORREF AsColorRef(uint32_t c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

    std::unique_ptr<AppState> app_;
    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    POINT shownAt_{};
    std::function<void(HMENU)> whileShown_;
};

TEST_F(ShellMenus, TheMenuHangsBelowTheMenuButtonWithRightEdgesFlush) {
    ShowAppMenu(*app_);
    const PixelRect& button = app_->panel.buttons[kMenuIndex].rect;
    // x1 and y1 are the button's right and bottom edges in client coordinates; the popup is given
    // screen coordinates.
    POINT corner{button.x1, button.y1};
    ClientToScreen(window_, &corner);
    EXPECT_EQ(shownAt_.x, corner.x);
    EXPECT_EQ(shownAt_.y, corner.y);
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_LT(button.x1, client.right) << "so the menu ends inside the window";
}

TEST_F(ShellMenus, AppMenuReflectsThemeLanguageAndRecentFiles) {
    app_->darkTheme = true;
    app_->recentFiles = {L"C:\\one.png", L"C:\\two.png"};
    AppMenuInput input = AppMenuInputFor(*app_);
    EXPECT_TRUE(input.darkTheme);
    EXPECT_EQ(input.currentLanguage, L"en");
    ASSERT_FALSE(input.languages.empty());
    EXPECT_EQ(input.languages[0].code, L"en") << "English is always listed";
    EXPECT_EQ(input.recentFiles, app_->recentFiles);

    std::wstring theme;
    const MenuItemData* firstRecent = nullptr;
    whileShown_ = [&](HMENU menu) {
        // The theme item follows the leading entries; the recent files submenu is two places after
        // it.
        theme = ItemText(menu, int(kAppMenuLeadingEntries));
        firstRecent =
            reinterpret_cast<const MenuItemData*>(ItemData(Submenu(menu, int(kAppMenuLeadingEntries) + 2), 0));
        // A fatal assertion in a lambda leaves only the lambda; the checks after ShowAppMenu still
        // run.
        ASSERT_TRUE(firstRecent);
        EXPECT_EQ(firstRecent->text, L"1: C:\\one.png");
    };
    ShowAppMenu(*app_);
    EXPECT_EQ(owner_, window_);
    // With the dark theme on, the item offers the light one.
    EXPECT_EQ(theme, L"Light theme");
}

TEST_F(ShellMenus, MainWindowMeasuresAndDrawsTheOwnerDrawnItems) {
    app_->recentFiles = {L"C:\\a rather long path\\to a picture.png"};
    MEASUREITEMSTRUCT measured{};
    bool drew = false;
    whileShown_ = [&](HMENU menu) {
        const ULONG_PTR data = ItemData(Submenu(menu, int(kAppMenuLeadingEntries) + 2), 0);
        measured.CtlType = ODT_MENU;
        measured.itemData = data;
        // Sent by hand, since the replaced popup never shows the menu and Windows asks for no
        // sizes.
        EXPECT_TRUE(SendMessageW(window_, WM_MEASUREITEM, 0, LPARAM(&measured)));

        const std::vector<uint32_t> pixels = DrawnItem(data);
        drew = !pixels.empty();
        if (drew) {
            EXPECT_EQ(AsColorRef(pixels[0]), GetSysColor(COLOR_MENU)) << "filled with the menu colour";
        }
    };
    ShowAppMenu(*app_);
    const unsigned dpi = GetDpiForWindow(window_);
    EXPECT_GT(int(measured.itemWidth), ScaleByDpi(dpi, 38) + 100) << "room for the whole path";
    EXPECT_GE(int(measured.itemHeight), ScaleByDpi(dpi, 22));
    EXPECT_TRUE(drew);
}

// Paste image's item makes room for its shortcut and draws it at the right end.
TEST_F(ShellMenus, PasteItemShowsItsShortcutAtTheRightEnd) {
    MEASUREITEMSTRUCT measured{};
    // Gets the same text without a shortcut, so the difference in width is what the shortcut
    // takes.
    MenuItemData plain;
    MEASUREITEMSTRUCT measuredPlain{};
    // Stays -1 when nothing but background is drawn, which fails the check against 250.
    int inkRight = -1;
    whileShown_ = [&](HMENU menu) {
        const ULONG_PTR data = ItemData(menu, 0);
        ASSERT_TRUE(data);
        const auto* record = reinterpret_cast<const MenuItemData*>(data);
        EXPECT_EQ(record->shortcut, L"Ctrl+V");
        measured.CtlType = ODT_MENU;
        measured.itemData = data;
        EXPECT_TRUE(SendMessageW(window_, WM_MEASUREITEM, 0, LPARAM(&measured)));
        plain.text = record->text;
        measuredPlain.CtlType = ODT_MENU;
        measuredPlain.itemData = ULONG_PTR(&plain);
        EXPECT_TRUE(SendMessageW(window_, WM_MEASUREITEM, 0, LPARAM(&measuredPlain)));

        const std::vector<uint32_t> pixels = DrawnItem(data);
        EXPECT_FALSE(pixels.empty());
        const COLORREF menuColour = GetSysColor(COLOR_MENU);
        // Finds the rightmost column with a pixel that is not background, in any row: index 905 is
        // row 3, column 5 of the 300-wide strip.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (AsColorRef(pixels[i]) != menuColour) inkRight = std::max(inkRight, int(i % kStripWidth));
    };
    ShowAppMenu(*app_);
    const unsigned dpi = GetDpiForWindow(window_);
    EXPECT_GT(int(measured.itemWidth), int(measuredPlain.itemWidth) + ScaleByDpi(dpi, 24));
    EXPECT_GT(inkRight, 250) << "the shortcut ends near the item's right edge";
    EXPECT_LE(inkRight, 300 - ScaleByDpi(dpi, 12));
}

TEST_F(ShellMenus, ZoomMenuChecksTheCanvasZoom) {
    std::vector<bool> checked;
    whileShown_ = [&](HMENU menu) {
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            checked.push_back((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    };
    ShowZoomMenu(*app_);
    // The loop below indexes kZoomPresets by menu position, so the count must be right first.
    ASSERT_EQ(checked.size(), 8u);
    const int percent = ZoomMenuPercent(app_->canvas.Zoom());
    // Unchecked items are compared too: only the preset equal to the canvas zoom may carry the
    // mark, and none when no preset matches.
    for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(checked[i], kZoomPresets[i] == percent) << i;
}

}  // namespace
