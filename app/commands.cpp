/*
 * Turns command ids into operations on AppState. Shortcuts and menus arrive through hooks.command,
 * panel items through OnPanelAction, and both lead to HandleCommand. It first drops document
 * commands while a file operation runs and ends a stroke under way, then maps the id ranges to
 * indices and the single ids through a switch. The operations below it change the state first and
 * then refresh the shell, directly or through a helper, and backdrop, language and export choices
 * are written to the settings as well.
 */
#include "app/commands.h"

#include <algorithm>
#include <cmath>

#include "app/app_menus.h"
#include "app/document_flows.h"
#include "app/preview_requests.h"
#include "app/settings_file.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"

namespace {

constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
constexpr BYTE kPlain = FVIRTKEY;

// A zoom needs both an image to scale and a window to scale it in; the callers refresh the shell
// even when this is false.
bool CanvasCanZoom(const AppState& app) { return app.canvas.HasValidDocument() && app.canvas.Window(); }

// What a slider or a toggle of the panel touches.
SettingsTouched SettingOf(PanelItemId id) {
    // An item not named here counts as a removal setting, so a new one that affects only the brush
    // or the export needs its own case.
    switch (id) {
        case PanelItemId::SizeSlider:
        case PanelItemId::HardnessSlider:
            return SettingsTouched::Brush;
        case PanelItemId::CleanFringeToggle:
            return SettingsTouched::ExportOnly;  // read only by the export
        default:
            return SettingsTouched::Removal;
    }
}

// Commands that change or replace the document.
bool ChangesDocument(int id) {
    if (id >= CmdRecentFirst && id <= CmdRecentLast) return true;
    switch (id) {
        case CmdOpen:
        case CmdExport:
        case CmdClose:
        case CmdRevert:
        case CmdUndo:
        case CmdRedo:
        case CmdAutoRemove:
        case CmdPasteImage:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The same letter appears with and without Ctrl: E picks the eraser, Ctrl+E exports. The length is
// fixed, so a new entry means raising 18 here, in the header and in CreateShortcutTable.
const std::array<ACCEL, 18> kShortcutTable = {{
    {kCtrl, 'O', CmdOpen},
    {kCtrl, 'S', CmdExport},
    {kCtrl, 'E', CmdExport},
    {kCtrl, 'W', CmdClose},
    {kCtrl, 'Z', CmdUndo},
    {kCtrl, 'Y', CmdRedo},
    {kPlain, 'E', CmdToolErase},
    {kPlain, 'R', CmdToolRestore},
    {kPlain, 'W', CmdToolWand},
    {kPlain, 'H', CmdToolHand},
    {kPlain, VK_OEM_4, CmdBrushSmaller},
    {kPlain, VK_OEM_6, CmdBrushLarger},
    {kCtrl, '0', CmdZoomFit},
    {kCtrl, '1', CmdZoomActual},
    {kCtrl, VK_RETURN, CmdAutoRemove},
    {kCtrl, 'V', CmdPasteImage},
    {kCtrl, 'C', CmdCopyResult},
    {kPlain, 'B', CmdBackdropCycle},
}};

HACCEL CreateShortcutTable() {
    std::array<ACCEL, 18> table = kShortcutTable;  // the call takes a non-const pointer
    return CreateAcceleratorTableW(table.data(), int(table.size()));
}

bool HandleCommand(AppState& app, int id) {
    // A command dropped here still returns true, because its id is known. Commands outside the
    // list, such as copying the result or changing the tool, go on working during an open or
    // export.
    if (ChangesDocument(id)) {
        // They wait for an open or export to end; their buttons are disabled meanwhile.
        if (FileOperationBusy(app)) return true;
        EndStrokeInProgress(app);
    }
    // Ids in a range become zero-based indices by subtracting the first: CmdZoomPresetFirst + 2
    // gives index 2.
    if (id >= CmdZoomPresetFirst && id <= CmdZoomPresetLast) {
        ApplyZoomPreset(app, id - CmdZoomPresetFirst);
        return true;
    }
    if (id >= CmdRecentFirst && id <= CmdRecentLast) {
        OpenRecentFile(app, size_t(id - CmdRecentFirst));
        return true;
    }
    if (id >= CmdPaddingFirst && id <= CmdPaddingLast) {
        ExportOptions options = app.exportOptions;
        // Only the id range bounds this index, so kPaddingPresets needs an entry for each id from
        // CmdPaddingFirst to CmdPaddingLast.
        options.padding = kPaddingPresets[id - CmdPaddingFirst];
        SetExportOptions(app, options);
        return true;
    }
    if (id >= CmdLanguageFirst && id <= CmdLanguageLast) {
        SwitchLanguage(app, size_t(id - CmdLanguageFirst));
        return true;
    }
    switch (id) {
        case CmdOpen: ShowOpenDialog(app); return true;
        case CmdExport: ExportPng(app); return true;
        case CmdBrushSmaller: StepBrushSize(app, false); return true;
        case CmdBrushLarger: StepBrushSize(app, true); return true;
        case CmdZoomFit:
            app.canvas.FitToWindow();
            RefreshShell(app);
            return true;
        case CmdZoomActual:
            if (CanvasCanZoom(app)) app.canvas.ZoomToActualSize();
            RefreshShell(app);
            return true;
        case CmdUndo: UndoEdit(app); return true;
        case CmdRedo: RedoEdit(app); return true;
        case CmdToolErase: SelectTool(app, ToolKind::Erase); return true;
        case CmdToolRestore: SelectTool(app, ToolKind::Restore); return true;
        case CmdToolWand: SelectTool(app, ToolKind::Wand); return true;
        case CmdToolHand: SelectTool(app, ToolKind::Hand); return true;
        case CmdToggleTheme: ToggleTheme(app); return true;
        case CmdAbout: ShowAboutDialog(app); return true;
        case CmdClose: CloseDocument(app); return true;
        case CmdRevert: RevertDocument(app); return true;
        // False where a wand click passes true; the zeros fill the place of the click's
        // coordinates.
        case CmdAutoRemove: SubmitApply(app, false, 0, 0); return true;
        case CmdRestoreDefaults: RestoreDefaults(app); return true;
        case CmdAppMenu: ShowAppMenu(app); return true;
        case CmdZoomMenu: ShowZoomMenu(app); return true;
        case CmdPasteImage: PasteImage(app); return true;
        case CmdCopyResult: CopyResult(app); return true;
        case CmdBackdropMenu: ShowBackdropMenu(app); return true;
        case CmdBackdropCycle: CycleBackdrop(app); return true;
        case CmdBackdropChecker:
        case CmdBackdropWhite:
        case CmdBackdropBlack: {
            // Changing only the kind in a copy keeps the custom colour for later, and leaves
            // SetBackdrop the old value to compare with.
            Backdrop backdrop = app.backdrop;
            backdrop.kind = id == CmdBackdropChecker ? BackdropKind::Checker
                            : id == CmdBackdropWhite ? BackdropKind::White
                                                     : BackdropKind::Black;
            SetBackdrop(app, backdrop);
            return true;
        }
        case CmdBackdropCustom: ChooseCustomBackdrop(app); return true;
        case CmdExportTrim:
        case CmdExportBleed:
        case CmdExportMask: {
            ExportOptions options = app.exportOptions;
            // The reference points into the local copy, so app.exportOptions stays unchanged until
            // SetExportOptions stores the whole set.
            bool& flag = id == CmdExportTrim ? options.trim : id == CmdExportBleed ? options.bleed : options.maskOnly;
            flag = !flag;
            SetExportOptions(app, options);
            return true;
        }
        default: return false;
    }
}

void OnPanelAction(AppState& app, int id, float) {
    if (const int command = app.panel.CommandFor(id)) {
        HandleCommand(app, command);
    } else if (const PanelToggle* toggle = app.panel.FindToggle(id)) {
        // The toggle holds a pointer to a member of the panel. The flag is flipped before
        // SettingsChanged runs, so that call finds the new value in the panel.
        app.panel.*toggle->flag = !app.panel.FlagOf(*toggle);
        SettingsChanged(app, SettingOf(PanelItemId(id)));
    } else if (app.panel.FindSlider(id)) {
        SettingsChanged(app, SettingOf(PanelItemId(id)));
    }
    InvalidateMain(app);
}

void InstallShellHooks(AppState& app) {
    ShellHooks& hooks = app.hooks;
    hooks.openImageFile = [&app](const std::wstring& path) { OpenImageFile(app, path); };
    hooks.panelAction = [&app](int id, float value) { OnPanelAction(app, id, value); };
    // The high word tells a shortcut from a menu choice; dropping it makes both run the same
    // command.
    hooks.command = [&app](WPARAM wParam, LPARAM) { HandleCommand(app, LOWORD(wParam)); };
    hooks.submitPreview = [&app] { SubmitPreview(app); };
    hooks.wandClick = [&app](int32_t x, int32_t y) { SubmitApply(app, true, x, y); };
    hooks.createAccelerators = [] { return CreateShortcutTable(); };
    InstallMenuHooks(app);
}

void UndoEdit(AppState& app) {
    // Has to precede RetireApplies: it empties statusNotice, which RetireApplies may then fill
    // with the cancellation text.
    ClearPreview(app);
    // A removal asked for and not landed yet is the last thing the user did:
    // Undo takes back that, and only that, so no later result lands on top of
    // the undone state as a step nobody sees.
    if (RetireApplies(app)) {
        RefreshShell(app);
        return;
    }
    if (app.document.history.Undo(app.document)) {
        // The step just undone is the one at the new position.
        const EditHistory& history = app.document.history;
        // With three steps done the position is 3; undoing moves it to 2, and Records()[2] is the
        // step taken back. Only its rectangle is marked, so RefreshShell is called without
        // pixelsChanged.
        app.canvas.InvalidateImageRect(history.Records()[size_t(history.Position())].rect);
        RefreshShell(app);
    }
}

void RedoEdit(AppState& app) {
    ClearPreview(app);
    // Landing after the redo, a removal would drop what can still be redone.
    const bool retired = RetireApplies(app);
    if (app.document.history.Redo(app.document)) {
        const EditHistory& history = app.document.history;
        // Redo has already moved the position past the step: from 2 to 3, so the step redone is
        // Records()[2], one below the position.
        app.canvas.InvalidateImageRect(history.Records()[size_t(history.Position()) - 1].rect);
        RefreshShell(app);
    } else if (retired) {
        // Nothing was redone, but the cancellation notice still has to reach the status line.
        RefreshShell(app);
    }
}

void SelectTool(AppState& app, ToolKind tool) {
    app.panel.tool = tool;
    // The panel and the canvas each keep their own idea of the tool, so both are set together;
    // otherwise presses would not match the panel.
    app.canvas.SetPointerMode(PointerModeFor(tool));
    ClearPreview(app);
    // Only the brush tools show Size and Hardness; the canvas keeps its place.
    if (app.mainWindow) LayoutPanelFor(app.panel, app.mainWindow);
    RefreshShell(app);
}

void StepBrushSize(AppState& app, bool larger) {
    // A step of a fifth, rounded to the whole pixels the slider holds, and at
    // least one pixel, so small brushes still change.
    const float size = std::round(app.panel.sizeValue);
    // Size 10 grows to 12 or shrinks to 8. At 2 the factor alone rounds back to 2 both ways, so
    // the next line forces 3 or 1.
    float v = std::round(larger ? size * 1.2f : size / 1.2f);
    v = larger ? std::max(v, size + 1) : std::min(v, size - 1);
    // Shrinking from 1 gives 0 at this point, which the clamp brings back to the minimum.
    app.panel.sizeValue = std::clamp(v, float(kBrushSizeRange.minValue), float(kBrushSizeRange.maxValue));
    SettingsChanged(app, SettingsTouched::Brush);
}

void ApplyZoomPreset(AppState& app, int index) {
    if (index >= 0 && index < kZoomPresetCount && CanvasCanZoom(app)) app.canvas.ZoomTo(float(kZoomPresets[index]));
    RefreshShell(app);
}

void SwitchLanguage(AppState& app, size_t index) {
    std::vector<LanguageChoice> languages = ListLanguages();
    // The bounds test must come first, as it guards the indexing. The choice is written only after
    // SetLanguage succeeds, so a language that cannot be set is not stored.
    if (index >= languages.size() || !SetLanguage(languages[index].code)) return;
    WriteLanguageChoice(app.settingsPath, languages[index].code);
    // Every text changes length, so the panel is laid out anew; the empty
    // canvas's hint is translated too.
    if (app.mainWindow) Relayout(app.panel, app.mainWindow, app.canvas.Window());
    app.canvas.SetHintText(StringTable::Lookup("canvas.hint"));
    RefreshShell(app);
}

void SetBackdrop(AppState& app, const Backdrop& backdrop) {
    // Choosing the backdrop already shown causes neither a settings write nor a repaint.
    if (backdrop == app.backdrop) return;
    app.backdrop = backdrop;
    // Takes its values from app, so the assignment has to come first.
    WriteBackdropSettings(app);
    RefreshShell(app);
}

void CycleBackdrop(AppState& app) {
    Backdrop backdrop = app.backdrop;
    backdrop.kind = NextBackdropKind(backdrop.kind, backdrop.customChosen);
    SetBackdrop(app, backdrop);
}

void ChooseCustomBackdrop(AppState& app) {
    // The dialog works on a local copy, so a cancelled one leaves the stored colour alone whatever
    // it wrote there.
    uint32_t rgb = app.backdrop.customColour;
    const bool chosen = app.chooseColour ? app.chooseColour(app.mainWindow, rgb) : ShowColourDialog(app.mainWindow, rgb);
    if (!chosen) return;
    // Only the low 24 bits are kept: 0xFF102030 is stored as 0x102030. The final true lets
    // CycleBackdrop include the custom colour from now on.
    SetBackdrop(app, Backdrop{BackdropKind::Custom, rgb & 0xFFFFFF, true});
}

void ShowBackdropMenu(AppState& app) {
    // Under the button, left edges flush.
    const PixelRect& button = app.panel.buttons[kBackdropIndex].rect;
    // Button rectangles are in the main window's client coordinates, while the menu is placed in
    // screen coordinates, hence the conversion.
    POINT corner{button.x0, button.y1};
    if (app.mainWindow) ClientToScreen(app.mainWindow, &corner);
    ShowBackdropMenu(app.mainWindow, int(app.backdrop.kind), corner.x, corner.y);
}

void SetExportOptions(AppState& app, const ExportOptions& options) {
    // Unlike SetBackdrop there is no comparison, so each call writes the settings, even with equal
    // options.
    app.exportOptions = options;
    WriteExportSettings(app);
    RefreshShell(app);
}
