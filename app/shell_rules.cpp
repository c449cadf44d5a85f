/*
 * Turns paths, panel values, stored text and document state into the names, sizes, settings and
 * removal requests the rest of the app uses. ParseStoredSettings takes its text through a
 * callback, and the two functions that build SettingsValues produce the same keys for writing
 * back. For removal, panel values pass through CurrentRemovalParams into RequestSettings, and
 * RequestImage supplies the pixels separately. RequestImage is the one function here that changes
 * its argument: it keeps a snapshot in the document.
 */
#include "app/shell_rules.h"

#include <algorithm>
#include <cmath>

#include "engine/export_name.h"

namespace {

// trunc(value) kept inside [low, high]; a value that is not a number counts as low.
int32_t TruncateInto(float value, int32_t low, int32_t high) {
    // The negated test also catches NaN, for which value < low would be false. Both limits are
    // checked before the cast because converting an out-of-range float to int32_t is undefined.
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    return int32_t(std::trunc(value));
}

}  // namespace

std::wstring FolderOfPath(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    // A bare file name belongs to the current directory, hence the dot.
    if (cut == std::wstring::npos) return L".";
    return path.substr(0, cut);
}

std::wstring FileNameOfPath(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring DataFolderFor(bool packaged, const std::wstring* localAppData, const std::wstring& executableFolder) {
    // The pointer may be null, so it is tested before it is read. A null, empty or overlong folder
    // falls back to the executable's folder.
    if (packaged && localAppData && !localAppData->empty() && localAppData->size() < kPathBufferChars)
        return *localAppData + L"\\Quillfen";
    return executableFolder;
}

WindowSize ScaledWindowSize(unsigned dpi, int workWidth, int workHeight, int designWidth, int designHeight) {
    // 96 dpi is scale 1: at 144 dpi a design width of 1000 becomes 1500, then is cut to the work
    // area if that is narrower.
    float scale = float(dpi) / 96.0f;
    WindowSize size;
    size.width = std::min(workWidth, int(scale * float(designWidth)));
    size.height = std::min(workHeight, int(scale * float(designHeight)));
    return size;
}

std::wstring ProposedExportName(const std::wstring& filePath, bool maskOnly) {
    if (!filePath.empty()) {
        const std::wstring name = DefaultExportName(filePath, maskOnly);
        if (name.size() < kPathBufferChars) return name;
    }
    return L"output.png";
}

std::wstring PastedExportName(const std::wstring& picturesFolder, bool maskOnly) {
    const std::wstring name = maskOnly ? L"pasted-mask.png" : L"pasted-nobg.png";
    if (picturesFolder.empty()) return name;
    std::wstring path = picturesFolder;
    if (path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    path += name;
    // A path that is too long loses its folder, not its file name.
    return path.size() < kPathBufferChars ? path : name;
}

namespace {

bool ParseFlag(const std::wstring& text, bool fallback) {
    if (text == L"1") return true;
    if (text == L"0") return false;
    return fallback;
}

// Digits only (no sign, no spaces), within range; else the range's default.
int32_t ParseWhole(const std::wstring& text, const SettingRange& range) {
    // Nine digits give at most 999999999, which fits int32_t, so the loop cannot overflow. Leading
    // zeros count towards the nine.
    if (text.empty() || text.size() > 9) return range.defaultValue;
    int32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return range.defaultValue;
        value = value * 10 + int32_t(c - L'0');
    }
    return value >= range.minValue && value <= range.maxValue ? value : range.defaultValue;
}

std::wstring FlagText(bool flag) { return flag ? L"1" : L"0"; }

}  // namespace

StoredSettings ParseStoredSettings(const std::function<std::wstring(const wchar_t* key)>& read) {
    StoredSettings stored;
    Backdrop& backdrop = stored.backdrop;
    uint32_t colour = 0;
    // The colour is read before the kind because a stored Custom is accepted only once a valid
    // colour has set customChosen.
    if (ParseColourText(read(L"backdropColor"), colour)) {
        backdrop.customColour = colour;
        backdrop.customChosen = true;
    }
    BackdropKind kind = BackdropKind::Checker;
    if (ParseBackdropKind(read(L"backdrop"), kind) && (kind != BackdropKind::Custom || backdrop.customChosen))
        backdrop.kind = kind;
    ExportOptions& options = stored.exportOptions;
    options.trim = ParseFlag(read(L"exportTrim"), options.trim);
    options.padding = ParseWhole(read(L"exportPadding"), kTrimPaddingRange);
    options.bleed = ParseFlag(read(L"exportBleed"), options.bleed);
    options.maskOnly = ParseFlag(read(L"exportMask"), options.maskOnly);
    return stored;
}

SettingsValues BackdropSettingsValues(const Backdrop& backdrop) {
    const char* name = BackdropKindName(backdrop.kind);
    SettingsValues values{{L"backdrop", std::wstring(name, name + std::char_traits<char>::length(name))}};
    // Without a chosen colour the key is left out, so WriteValues leaves any stored one untouched.
    if (backdrop.customChosen) values.emplace_back(L"backdropColor", ColourText(backdrop.customColour));
    return values;
}

SettingsValues ExportSettingsValues(const ExportOptions& options) {
    // ParseWhole replaces an out-of-range number with the default, so clamping here preserves the
    // nearest limit instead.
    const int32_t padding = std::clamp(options.padding, kTrimPaddingRange.minValue, kTrimPaddingRange.maxValue);
    return {{L"exportTrim", FlagText(options.trim)},
            {L"exportPadding", std::to_wstring(padding)},
            {L"exportBleed", FlagText(options.bleed)},
            {L"exportMask", FlagText(options.maskOnly)}};
}

BrushParams PanelBrush(const SidePanel& panel) {
    BrushParams brush;
    brush.radius = panel.sizeValue;
    // The panel holds a percentage: 80 becomes 0.8.
    brush.hardness = panel.hardnessValue / 100.0f;
    return brush;
}

RemovalParams CurrentRemovalParams(const SidePanel& panel) {
    RemovalParams params;
    params.tolerance = TruncateInto(panel.toleranceValue, kToleranceRange.minValue, kToleranceRange.maxValue);
    params.gradientAdapt = panel.gradientAdapt;
    params.perceptual = panel.perceptual;
    params.cleanup = panel.cleanup;
    params.autoTolerance = panel.autoTolerance;
    params.colorCount = panel.multiColor ? 3 : 1;
    return params;
}

RemovalRequest RequestSettings(const SidePanel& panel, uint64_t generation, bool apply, bool wand, int32_t x,
                               int32_t y) {
    RemovalRequest request;
    // Assigns only the RemovalSettings part of the request. Values are copied now, so a queued
    // apply keeps them when the panel changes later.
    static_cast<RemovalSettings&>(request) = MakeRemovalSettings(
        CurrentRemovalParams(panel), TruncateInto(panel.featherValue, kFeatherRange.minValue, kFeatherRange.maxValue),
        panel.edgeAware, TruncateInto(panel.growValue, kGrowRange.minValue, kGrowRange.maxValue));
    // Callers in the preview code pass 0, and HandToWorker puts in the real number on sending.
    request.generation = generation;
    request.apply = apply;
    request.wand = wand;
    request.wandX = x;
    request.wandY = y;
    return request;
}

std::shared_ptr<const RgbaImage> RequestImage(Document& doc) {
    // The snapshot is reused while the revision matches, so every change to the pixels must also
    // change doc.revision or the worker gets old ones.
    if (!doc.snapshot || doc.snapshotRevision != doc.revision) {
        // The copy is made before the document is touched: if it throws bad_alloc, the old
        // snapshot and its revision still belong together. A request holding the old snapshot
        // keeps it alive after the replacement.
        auto copy = std::make_shared<const RgbaImage>(doc.image);
        doc.snapshot = std::move(copy);
        doc.snapshotRevision = doc.revision;
    }
    return doc.snapshot;
}
