// Every text the user sees, fetched by a dotted ASCII key. English is built in;
// a loaded language (i18n/language_files.h) overrides it text by text. A lookup
// never fails: current language, then English, then the key itself.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One loaded translation: its menu name and its texts by key.
struct LanguageEntry {
    std::wstring displayName;
    std::map<std::string, std::wstring, std::less<>> texts;
};

// Loaded languages by code; codes are case-sensitive and ordered by code unit.
using LanguageRegistry = std::map<std::wstring, LanguageEntry, std::less<>>;

// A placeholder name (without braces) and the text that replaces it.
using TextArg = std::pair<std::wstring, std::wstring>;

struct DefaultText {
    std::string_view key;
    std::wstring_view text;
};

// The built-in English texts. \n is a line break inside a text.
inline constexpr DefaultText kDefaultTexts[] = {
    {"toolbar.open", L"Open"},
    {"toolbar.export", L"Export PNG"},
    {"toolbar.close", L"Close"},
    {"toolbar.reset", L"Revert"},
    {"tool.eraser", L"Erase"},
    {"tool.restore", L"Restore"},
    {"tool.wand", L"Wand"},
    {"tool.hand", L"Hand"},
    {"panel.toolOptions", L"Tool Options"},
    {"panel.size", L"Size"},
    {"panel.hardness", L"Hardness"},
    {"panel.autoBackground", L"Auto Background"},
    {"panel.tolerance", L"Tolerance"},
    {"panel.feather", L"Feather"},
    {"panel.gradient", L"Gradient adapt"},
    {"panel.perceptual", L"Perceptual tolerance (OKLab)"},
    {"panel.guided", L"Edge-aware feather"},
    {"panel.decontam", L"Clean color fringe (export)"},
    {"panel.cleanup", L"Despeckle / fill holes"},
    {"panel.autoTol", L"Auto tolerance"},
    {"panel.multiBg", L"Multi-color background"},
    {"panel.autoRemove", L"Auto Remove"},
    {"panel.restoreDefaults", L"Restore defaults"},
    {"status.noImage", L"No image  -  Ctrl+O to open, or drag & drop a file"},
    {"status.format", L"{w} x {h}   |   {zoom} {zoomv}%   |   {tool} {size} px   |   {undo} {undov}"},
    {"status.zoom", L"Zoom"},
    {"status.undo", L"Undo"},
    {"status.preview", L"Preview (not applied)"},
    {"canvas.hint", L"Open an image  (Ctrl+O)\nor drag & drop a file here"},
    {"dialog.openFailed", L"Open failed"},
    {"dialog.exportFailed", L"Export failed"},
    {"dialog.exportFirst", L"Open an image first."},
    {"dialog.exportTitle", L"Export"},
    {"dialog.closeTitle", L"Close file"},
    {"dialog.closeConfirm", L"Close this file? Unexported edits will be discarded."},
    {"menu.themeLight", L"Light theme"},
    {"menu.themeDark", L"Dark theme"},
    {"menu.about", L"About Quillfen"},
    {"menu.language", L"Language"},
    {"menu.recent", L"Recent files"},
    {"menu.recentEmpty", L"(no recent files)"},
    {"dialog.recentMissing", L"Image no longer exists: {path}"},
    {"dialog.ok", L"OK"},
    {"dialog.workerFailed", L"Quillfen could not start its background worker and has to close. "
                            L"Close some programs and try again."},
    {"about.help", L"For help or support, visit the product homepage:"},
    {"tooltip.wand", L"Click anywhere you want to erase \u2014 it removes a whole region automatically"},
    {"about.text", L"Version {version}\n\nErase image background color to transparent.\n"
                   L"Offline image processing; no telemetry.\n\n"
                   L"Image I/O: stb_image (public domain), zlib."},
    {"dialog.openConfirm", L"Open another image? Unexported edits to this one will be discarded."},
    {"dialog.revertConfirm", L"Put the image back as it was opened? Unexported edits will be undone."},
    {"dialog.removeFailed", L"Removal failed"},
    {"dialog.shutdownBlocked", L"Quillfen has edits that have not been exported."},
    {"status.removalCancelled", L"Removal cancelled"},
    {"status.exporting", L"Exporting {name}... {percent}%"},
    {"status.opening", L"Opening {name}..."},
    {"filter.images", L"Images"},
    {"filter.all", L"All files"},
    {"filter.png", L"PNG image"},
    // What the Wand and Hand tools do, where the brush sliders are for the
    // brushes; the Auto Remove button's tooltip with its shortcut.
    {"panel.wandHint", L"Click a colour to remove its region"},
    {"panel.handHint", L"Drag to pan; the wheel zooms"},
    {"tooltip.autoRemove", L"Remove the background now, as one undo step (Ctrl+Enter)"},
    // Clipboard, canvas backdrop, grow / shrink and the export options.
    {"menu.pasteImage", L"Paste image"},
    {"menu.copyResult", L"Copy result"},
    {"panel.backdrop", L"Backdrop"},
    {"panel.backdropChecker", L"Checkerboard"},
    {"panel.backdropWhite", L"White"},
    {"panel.backdropBlack", L"Black"},
    {"panel.backdropCustom", L"Custom colour..."},
    {"tooltip.backdrop", L"Backdrop (B)"},
    {"panel.grow", L"Grow / shrink"},
    {"tooltip.grow", L"Removes more (positive) or less (negative) around the subject, in pixels"},
    {"panel.exportOptions", L"Export options"},
    {"panel.trim", L"Trim to content"},
    {"panel.padding", L"Padding"},
    {"panel.bleed", L"Edge-colour bleed"},
    {"panel.maskOnly", L"Mask only"},
    {"status.pasted", L"Pasted from the clipboard"},
    {"status.copied", L"Copied to the clipboard"},
    {"status.noClipboardImage", L"The clipboard holds no image"},
    {"dialog.pasteFailed", L"Paste failed"},
    {"dialog.copyFailed", L"Copy failed"},
};

namespace StringTable {

// The text for key in the current language; see the header comment for the fall-backs.
std::wstring Lookup(std::string_view key);

// Lookup(key) with every "{name}" of each pair replaced by its value, pairs in
// order: Format("dialog.recentMissing", {{L"path", path}}).
std::wstring Format(std::string_view key, const std::vector<TextArg>& args);

}  // namespace StringTable

// The rules behind StringTable, on plain values.

// The English text for key, or null when there is none.
const std::wstring* DefaultTextFor(std::string_view key);

// The text for key when currentLanguage is shown with the given registry loaded.
std::wstring LookupText(const LanguageRegistry& languages, std::wstring_view currentLanguage,
                        std::string_view key);

// Replaces every "{name}" of each pair in turn; a value is never expanded by its own pair.
std::wstring FillPlaceholders(std::wstring text, const std::vector<TextArg>& args);
