/*
 * Turns the state a menu has to show into plain MenuEntry trees, and works out the ids and pixel
 * geometry those entries need. Three small helpers each make one kind of entry, and the builders
 * string them together in display order, looking up translated texts on each call so a language
 * change shows at the next opening. Ids in the numbered ranges are a first number plus an index,
 * so the order of a list or preset table is also the meaning of its ids. The two geometry
 * functions at the end share their margins with the drawing code.
 */
#include "chrome/menus.h"

#include "chrome/command_ids.h"
#include "chrome/theme.h"
#include "i18n/string_table.h"

namespace {

// An item the system draws itself, check mark included; enabled keeps its default of true.
MenuEntry TextItem(unsigned id, std::wstring text, bool checked = false) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Text;
    entry.id = id;
    entry.item.text = std::move(text);
    entry.item.checked = checked;
    return entry;
}

// The shortcut starts empty, so a caller that wants one sets it on the returned entry before
// adding it to a menu.
MenuEntry OwnerDrawnItem(unsigned id, std::wstring text, bool checked, bool enabled) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::OwnerDrawn;
    entry.id = id;
    // Positional: the values must stay in the order of MenuItemData's fields.
    entry.item = {std::move(text), checked, enabled, {}};
    return entry;
}

// The id stays 0, because choosing a submenu only opens it and sends no command.
MenuEntry Submenu(std::wstring text, std::vector<MenuEntry> children) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Submenu;
    entry.item.text = std::move(text);
    entry.children = std::move(children);
    return entry;
}

}  // namespace

unsigned LanguageItemId(size_t index) {
    // The room is the distance between the two ranges, 1100 - 1000 = 100: index 99 gives 1099,
    // index 100 gives 0 instead of the first recent file's number.
    constexpr size_t kFreeNumbers = CmdRecentFirst - CmdLanguageFirst;
    return index < kFreeNumbers ? unsigned(CmdLanguageFirst + index) : 0u;
}

// The entries up to the first separator are counted by kAppMenuLeadingEntries, so adding or
// removing one there means changing that constant too.
std::vector<MenuEntry> BuildAppMenuEntries(const AppMenuInput& input) {
    std::vector<MenuEntry> menu;
    MenuEntry paste = OwnerDrawnItem(CmdPasteImage, StringTable::Lookup("menu.pasteImage"), false, input.canPaste);
    paste.item.shortcut = L"Ctrl+V";
    menu.push_back(std::move(paste));
    MenuEntry copy = OwnerDrawnItem(CmdCopyResult, StringTable::Lookup("menu.copyResult"), false, input.canCopy);
    copy.item.shortcut = L"Ctrl+C";
    menu.push_back(std::move(copy));

    const ExportOptions& options = input.exportOptions;
    std::vector<MenuEntry> exportOptions;
    exportOptions.push_back(OwnerDrawnItem(CmdExportTrim, StringTable::Lookup("panel.trim"), options.trim, true));
    std::vector<MenuEntry> padding;
    for (int i = 0; i < kPaddingPresetCount; ++i) {
        // The id carries the preset's index, not its pixels: i = 3 gives 1303 and shows "4 px". A
        // padding that equals no preset leaves the whole list unchecked.
        padding.push_back(OwnerDrawnItem(unsigned(CmdPaddingFirst + i), std::to_wstring(kPaddingPresets[i]) + L" px",
                                         options.padding == kPaddingPresets[i], true));
    }
    // The title repeats the current padding, so it can be read without opening the submenu, even
    // when it matches no preset.
    exportOptions.push_back(Submenu(StringTable::Lookup("panel.padding") + L" (" + std::to_wstring(options.padding) +
                                        L" px)",
                                    std::move(padding)));
    exportOptions.push_back(OwnerDrawnItem(CmdExportBleed, StringTable::Lookup("panel.bleed"), options.bleed, true));
    exportOptions.push_back(OwnerDrawnItem(CmdExportMask, StringTable::Lookup("panel.maskOnly"), options.maskOnly, true));
    menu.push_back(Submenu(StringTable::Lookup("panel.exportOptions"), std::move(exportOptions)));
    MenuEntry rule;
    rule.kind = MenuEntry::Kind::Separator;
    menu.push_back(rule);

    // The item names the theme that choosing it switches to.
    // Every item of this menu is drawn by us, so all share one font and one
    // text column with the language and recent entries.
    menu.push_back(OwnerDrawnItem(CmdToggleTheme,
                                  StringTable::Lookup(input.darkTheme ? "menu.themeLight" : "menu.themeDark"), false,
                                  true));

    std::vector<MenuEntry> languages;
    for (size_t i = 0; i < input.languages.size(); ++i) {
        const LanguageChoice& choice = input.languages[i];
        languages.push_back(
            OwnerDrawnItem(LanguageItemId(i), choice.displayName, choice.code == input.currentLanguage, true));
    }
    menu.push_back(Submenu(StringTable::Lookup("menu.language"), std::move(languages)));

    std::vector<MenuEntry> recent;
    if (input.recentFiles.empty()) {
        // A disabled line with id 0 keeps the submenu from opening empty.
        recent.push_back(OwnerDrawnItem(0, StringTable::Lookup("menu.recentEmpty"), false, false));
    } else {
        for (size_t i = 0; i < input.recentFiles.size(); ++i) {
            // The shown number counts from 1 and the id from 0, so "1: " carries 1100. The range
            // ends at 1109, which leaves room for ten files.
            recent.push_back(OwnerDrawnItem(unsigned(CmdRecentFirst + i),
                                            std::to_wstring(i + 1) + L": " + input.recentFiles[i], false, true));
        }
    }
    menu.push_back(Submenu(StringTable::Lookup("menu.recent"), std::move(recent)));

    MenuEntry separator;
    separator.kind = MenuEntry::Kind::Separator;
    menu.push_back(separator);
    menu.push_back(OwnerDrawnItem(CmdAbout, StringTable::Lookup("menu.about"), false, true));
    return menu;
}

// The position in kChoices is what current is compared with, so reordering the rows moves the
// check mark to another backdrop. A value outside 0 to 3 checks none.
std::vector<MenuEntry> BuildBackdropMenuEntries(int current) {
    static constexpr struct {
        CommandId id;
        const char* key;
    } kChoices[] = {{CmdBackdropChecker, "panel.backdropChecker"},
                    {CmdBackdropWhite, "panel.backdropWhite"},
                    {CmdBackdropBlack, "panel.backdropBlack"},
                    {CmdBackdropCustom, "panel.backdropCustom"}};
    std::vector<MenuEntry> menu;
    for (int i = 0; i < 4; ++i)
        menu.push_back(OwnerDrawnItem(unsigned(kChoices[i].id), StringTable::Lookup(kChoices[i].key), i == current, true));
    return menu;
}

// Adding a half before the cast truncates rounds to the nearest percent: 0.996 becomes 100.1 and
// then 100, so a zoom a hair off a preset still counts as that preset.
int ZoomMenuPercent(float zoom) { return int(zoom * 100.0f + 0.5f); }

// A zoom between presets, such as 0.6 with its 60 percent, leaves the menu without a check mark.
std::vector<MenuEntry> BuildZoomMenuEntries(float zoom) {
    const int current = ZoomMenuPercent(zoom);
    std::vector<MenuEntry> menu;
    for (int i = 0; i < kZoomPresetCount; ++i) {
        menu.push_back(TextItem(unsigned(CmdZoomPresetFirst + i), std::to_wstring(kZoomPresets[i]) + L"%",
                                kZoomPresets[i] == current));
    }
    return menu;
}

MenuItemSize OwnerDrawnItemSize(int textWidth, int textHeight, unsigned dpi) {
    MenuItemSize size;
    // 26 is the check column that OwnerDrawnItemColumns puts before the text, 12 the margin after
    // it. Unscaled, a text 100 wide and 13 high gives 138 by 22, since 13 + 8 = 21 is below the
    // minimum height.
    size.width = textWidth + ScaleByDpi(dpi, 26) + ScaleByDpi(dpi, 12);
    const int padded = textHeight + ScaleByDpi(dpi, 8);
    const int minimum = ScaleByDpi(dpi, 22);
    size.height = padded > minimum ? padded : minimum;
    return size;
}

MenuItemColumns OwnerDrawnItemColumns(int left, unsigned dpi) {
    // The check's room ends exactly where the text starts, so checked and unchecked items keep
    // their texts in one column.
    return {left + ScaleByDpi(dpi, 7), left + ScaleByDpi(dpi, 26), left + ScaleByDpi(dpi, 26)};
}
