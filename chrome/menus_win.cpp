/*
 * Turns MenuEntry trees into Win32 menus, shows them and answers the owner's measure and draw
 * messages for the items the program paints itself. One call builds the menu, blocks while it is
 * open and then destroys it; meanwhile each owner-drawn item points at a record that lives in that
 * same call. The menu font is shared through the module state and has to be replaced before the
 * popup opens, because measuring and drawing both read it while the menu is on screen.
 */
#include <deque>

#include "chrome/menus.h"
#include "chrome/theme.h"
#include "win/gdi.h"

namespace {

// What outlives one menu: the font the owner-drawn items are measured and
// drawn with (kept until the next application menu replaces it) and the seam.
struct MenuModule {
    ScopedFont menuFont;
    // Empty means the real TrackPopupMenuEx is used.
    PopupMenuFunction show;
};

// A function-local static is built on first use, so it does not depend on the order in which other
// files' globals are initialised.
MenuModule& Module() {
    static MenuModule module;
    return module;
}

unsigned OwnerDpi(HWND owner) {
    // GetDpiForWindow gives 0 for an invalid window; that and a null owner both fall back to 96,
    // the unscaled size.
    const unsigned dpi = owner ? GetDpiForWindow(owner) : 0;
    return dpi ? dpi : 96;
}

// Without an anchor the menu opens at the cursor. The call has to last until the menu has closed,
// since ShowEntries destroys the menu and its records right after it.
void ShowPopup(HMENU menu, UINT flags, HWND owner, const POINT* anchor = nullptr) {
    POINT at{};
    if (anchor) {
        at = *anchor;
    } else {
        GetCursorPos(&at);
    }
    if (Module().show) {
        Module().show(menu, flags, at.x, at.y, owner);
    } else {
        TrackPopupMenuEx(menu, flags, at.x, at.y, owner, nullptr);
    }
}

// Appends entries to menu; owner-drawn items point at records, which must not
// move until the menu is destroyed (a deque keeps its elements in place).
void AppendEntries(HMENU menu, const std::vector<MenuEntry>& entries, std::deque<MenuItemData>& records) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::Text:
                // The system copies the string of an MF_STRING item, so no record is needed to
                // keep the text alive.
                AppendMenuW(menu, MF_STRING | (entry.item.checked ? MF_CHECKED : MF_UNCHECKED) |
                                      (entry.item.enabled ? MF_ENABLED : MF_GRAYED),
                            entry.id, entry.item.text.c_str());
                break;
            case MenuEntry::Kind::OwnerDrawn: {
                // The copy goes into records first, because the address handed to the menu must be
                // that of the stored element and not of the caller's entry.
                records.push_back(entry.item);
                // The enabled flag goes to the system, which then refuses the choice, while the
                // check mark stays in the record for DrawMenuItem to paint.
                AppendMenuW(menu, MF_OWNERDRAW | (entry.item.enabled ? MF_ENABLED : MF_GRAYED), entry.id,
                            reinterpret_cast<LPCWSTR>(&records.back()));
                break;
            }
            case MenuEntry::Kind::Separator: AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
            case MenuEntry::Kind::Submenu: {
                HMENU sub = CreatePopupMenu();
                // A submenu that cannot be created is left out and the loop goes on with the next
                // entry.
                if (!sub) break;
                // The children's records join the same deque, so they live as long as the top menu
                // and not just for this recursive call.
                AppendEntries(sub, entry.children, records);
                // Drawn by us like the items beside it; the system adds the arrow.
                records.push_back(entry.item);
                // With MF_POPUP the id argument carries the submenu's handle. Once attached, the
                // submenu belongs to its parent and is destroyed with it; if attaching fails
                // nobody owns it, so it is destroyed here.
                if (!AppendMenuW(menu, MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(sub),
                                 reinterpret_cast<LPCWSTR>(&records.back())))
                    DestroyMenu(sub);
                break;
            }
        }
    }
}

void ShowEntries(HWND owner, const std::vector<MenuEntry>& entries, UINT flags, const POINT* anchor = nullptr) {
    // Declared outside the menu's lifetime on purpose: the item pointers stay valid until
    // DestroyMenu has run.
    std::deque<MenuItemData> records;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendEntries(menu, entries, records);
    ShowPopup(menu, flags, owner, anchor);
    DestroyMenu(menu);  // submenus go with it; then the records
}

const MenuItemData* RecordOf(ULONG_PTR itemData) { return reinterpret_cast<const MenuItemData*>(itemData); }

}  // namespace

void SetPopupMenuFunction(PopupMenuFunction show) { Module().show = std::move(show); }

HFONT CurrentMenuFont() { return Module().menuFont.Get(); }

void ShowAppMenu(HWND owner, const AppMenuInput& input, int anchorX, int anchorY) {
    // Made anew at each opening, so a window that has moved to a screen of another DPI gets the
    // right size, and made before ShowEntries, since items are measured as the popup opens.
    Module().menuFont.Reset(CreateUiFont(UiFont::Menu, OwnerDpi(owner)));
    // The menu button sits at the toolbar's right end: the menu hangs below it,
    // right edges flush, so it stays inside the window; items read left to
    // right as in the zoom menu.
    const POINT anchor{anchorX, anchorY};
    ShowEntries(owner, BuildAppMenuEntries(input), TPM_RIGHTALIGN | TPM_TOPALIGN, &anchor);
}

void ShowBackdropMenu(HWND owner, int current, int anchorX, int anchorY) {
    Module().menuFont.Reset(CreateUiFont(UiFont::Menu, OwnerDpi(owner)));
    const POINT anchor{anchorX, anchorY};
    ShowEntries(owner, BuildBackdropMenuEntries(current), TPM_LEFTALIGN | TPM_TOPALIGN, &anchor);
}

// No font is made here, because the zoom entries are plain text items drawn by the system.
void ShowZoomMenu(HWND owner, float zoom) {
    ShowEntries(owner, BuildZoomMenuEntries(zoom), TPM_BOTTOMALIGN | TPM_RIGHTALIGN);
}

bool MeasureMenuItem(HWND owner, MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU || !item.itemData) return false;
    const MenuItemData& record = *RecordOf(item.itemData);
    const unsigned dpi = OwnerDpi(owner);
    // If no device context can be had, extent stays zero and the item still gets the margins and
    // minimum height of OwnerDrawnItemSize.
    ScopedWindowDc screen(owner);
    SIZE extent{};
    if (screen.Get()) {
        // Measuring must use the font DrawMenuItem draws with, or texts would be cut or leave
        // gaps.
        ScopedSelectObject font(screen.Get(), CurrentMenuFont());
        GetTextExtentPoint32W(screen.Get(), record.text.c_str(), int(record.text.size()), &extent);
        if (!record.shortcut.empty()) {
            SIZE shortcut{};
            GetTextExtentPoint32W(screen.Get(), record.shortcut.c_str(), int(record.shortcut.size()), &shortcut);
            // Unscaled, a text of 80 and a shortcut of 40 give 80 + 24 + 40 = 144, and the item
            // becomes 182 wide with its margins.
            extent.cx += MenuShortcutGap(dpi) + shortcut.cx;
        }
    }
    const MenuItemSize size = OwnerDrawnItemSize(extent.cx, extent.cy, dpi);
    item.itemWidth = UINT(size.width);
    item.itemHeight = UINT(size.height);
    return true;
}

bool DrawMenuItem(HWND owner, const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU || !item.itemData || !item.hDC) return false;
    const MenuItemData& record = *RecordOf(item.itemData);
    const unsigned dpi = OwnerDpi(owner);
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // Greyed if either the menu's state or the record says so. Below, grey wins over the highlight
    // for the text, while a selected greyed item still gets the highlight background.
    const bool greyed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0 || !record.enabled;

    // The whole item is filled first because the texts are drawn transparently and would otherwise
    // pile up on what was there before.
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const COLORREF previousColor =
        SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    ScopedSelectObject font(dc, CurrentMenuFont());
    // Texts read left to right whatever layout the menu's DC comes with.
    const DWORD previousLayout = GetLayout(dc);
    if (previousLayout != GDI_ERROR) SetLayout(dc, previousLayout & ~DWORD(LAYOUT_RTL));

    constexpr UINT kTextFlags = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
    const MenuItemColumns columns = OwnerDrawnItemColumns(item.rcItem.left, dpi);
    if (record.checked) {
        RECT check{columns.checkLeft, item.rcItem.top, columns.checkRight, item.rcItem.bottom};
        DrawTextW(dc, L"\x2713", 1, &check, kTextFlags);
    }
    RECT text{columns.textLeft, item.rcItem.top, item.rcItem.right, item.rcItem.bottom};
    DrawTextW(dc, record.text.c_str(), int(record.text.size()), &text, kTextFlags);
    if (!record.shortcut.empty()) {
        // The right inset is the 12 that OwnerDrawnItemSize added after the text, so the shortcuts
        // of a menu end on one line.
        RECT keys{columns.textLeft, item.rcItem.top, item.rcItem.right - ScaleByDpi(dpi, 12), item.rcItem.bottom};
        DrawTextW(dc, record.shortcut.c_str(), int(record.shortcut.size()), &keys,
                  (kTextFlags & ~UINT(DT_LEFT)) | DT_RIGHT);
    }

    // The context comes from the caller, so layout, background mode and text colour are put back
    // before returning.
    if (previousLayout != GDI_ERROR) SetLayout(dc, previousLayout);
    SetBkMode(dc, previousMode);
    SetTextColor(dc, previousColor);
    return true;
}
