// The popup menus: the application menu behind the toolbar's menu button
// (Paste image, Copy result, Export options, theme, Language, Recent files,
// About), the backdrop menu behind the toolbar's backdrop button and the zoom
// preset menu behind the status line's zoom link. Their contents are built as plain data first, so a
// test reads texts, ids and checks without showing anything; the Windows part
// turns that data into a menu, shows it at the cursor and measures and draws
// the owner-drawn items in menuFont. Chosen items reach the owner as WM_COMMAND.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chrome/theme.h"
#include "engine/export_options.h"
#include "i18n/language_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

// One owner-drawn item; the menu item carries a pointer to it while the menu exists.
struct MenuItemData {
    std::wstring text;
    bool checked = false;
    bool enabled = true;
    std::wstring shortcut;  // shown at the item's right end ("Ctrl+V"); empty for none
};

struct MenuEntry {
    enum class Kind { Text, OwnerDrawn, Separator, Submenu };
    Kind kind = Kind::Text;
    unsigned id = 0;  // the WM_COMMAND id; 0 for separators, submenus and the disabled placeholder
    MenuItemData item;
    std::vector<MenuEntry> children;  // Submenu only
};

// What the application menu shows.
struct AppMenuInput {
    bool darkTheme = false;
    std::vector<LanguageChoice> languages;  // ListLanguages()
    std::wstring currentLanguage;
    std::vector<std::wstring> recentFiles;
    bool canPaste = false;  // a picture is on the clipboard and nothing blocks an open
    bool canCopy = false;   // an image is open
    ExportOptions exportOptions;
};

// Paste image and Copy result (with their shortcuts), the Export options
// submenu (Trim to content, the Padding presets, Edge-colour bleed, Mask
// only, checked as set), separator, theme item, Language submenu, Recent
// files submenu (or its greyed placeholder), separator, About item; texts
// from the string table.
std::vector<MenuEntry> BuildAppMenuEntries(const AppMenuInput& input);
// How many entries BuildAppMenuEntries puts before the theme item: Paste
// image, Copy result, Export options and a separator.
inline constexpr size_t kAppMenuLeadingEntries = 4;
// Checkerboard, White, Black, Custom colour..., the one of kind index current
// (BackdropKind's order) checked.
std::vector<MenuEntry> BuildBackdropMenuEntries(int current);
// The eight presets as "25%" ... "800%", the one equal to the rounded zoom checked.
std::vector<MenuEntry> BuildZoomMenuEntries(float zoom);
// (int)(zoom * 100 + 0.5): the percentage the zoom menu compares with its presets.
int ZoomMenuPercent(float zoom);
// The Language item of ListLanguages() entry index: 1000 + index. Entries from
// 100 on get no command, since their numbers would be the recent files' and the zoom presets'.
unsigned LanguageItemId(size_t index);

// Owner-drawn item geometry at dpi, from the text's extent in menuFont.
struct MenuItemSize {
    int width = 0;
    int height = 0;
};
// textWidth includes the shortcut's width and its gap (MenuShortcutGap) when there is one.
MenuItemSize OwnerDrawnItemSize(int textWidth, int textHeight, unsigned dpi);
// The room between an item's text and its shortcut.
inline int MenuShortcutGap(unsigned dpi) { return ScaleByDpi(dpi, 24); }
// Where the check mark and the text go in an item spanning [left, right).
struct MenuItemColumns {
    int checkLeft = 0;
    int checkRight = 0;
    int textLeft = 0;
};
MenuItemColumns OwnerDrawnItemColumns(int left, unsigned dpi);

#ifdef _WIN32
// Shows menu at (x, y) for owner and returns when it has closed. The real one
// is TrackPopupMenuEx; tests put their own here so nothing blocks.
using PopupMenuFunction = std::function<void(HMENU menu, UINT flags, int x, int y, HWND owner)>;
// An empty function restores TrackPopupMenuEx.
void SetPopupMenuFunction(PopupMenuFunction show);

// Builds, shows and destroys the application menu with its top-right corner at
// the screen point (anchorX, anchorY), the menu button's bottom-right corner,
// laid out left to right; a new menuFont for owner's DPI is made first.
void ShowAppMenu(HWND owner, const AppMenuInput& input, int anchorX, int anchorY);
// The backdrop menu with its top-left corner at the screen point (anchorX, anchorY).
void ShowBackdropMenu(HWND owner, int current, int anchorX, int anchorY);
// The same for the zoom menu, its bottom-right corner at the cursor.
void ShowZoomMenu(HWND owner, float zoom);

// WM_MEASUREITEM and WM_DRAWITEM of owner-drawn menu items (ODT_MENU carrying
// a MenuItemData), at owner's DPI. False for anything else.
bool MeasureMenuItem(HWND owner, MEASUREITEMSTRUCT& item);
bool DrawMenuItem(HWND owner, const DRAWITEMSTRUCT& item);

// The font the last application menu was built with; null before the first.
HFONT CurrentMenuFont();
#endif
