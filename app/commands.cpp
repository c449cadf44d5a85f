#include "app/commands.h"

#include <algorithm>

#include "app/app_menus.h"
#include "app/document_flows.h"
#include "app/preview_requests.h"
#include "app/settings_file.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"

namespace {

constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
constexpr BYTE kPlain = FVIRTKEY;

void InvalidateMain(const AppState& app) {
    if (app.mainWindow) InvalidateRect(app.mainWindow, nullptr, FALSE);
}

void AfterHistoryStep(AppState& app) {
    app.canvas.InvalidateImage();
    SyncPanelState(app);
    RefreshStatus(app);
}

bool CanvasCanZoom(const AppState& app) { return app.canvas.HasValidDocument() && app.canvas.Window(); }

}  // namespace

const std::array<ACCEL, 14> kShortcutTable = {{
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
}};

HACCEL CreateShortcutTable() {
    std::array<ACCEL, 14> table = kShortcutTable;  // the call takes a non-const pointer
    return CreateAcceleratorTableW(table.data(), int(table.size()));
}

bool HandleCommand(AppState& app, int id) {
    if (id >= CmdZoomPresetFirst && id <= CmdZoomPresetLast) {
        ApplyZoomPreset(app, id - CmdZoomPresetFirst);
        return true;
    }
    if (id >= CmdRecentFirst && id <= CmdRecentLast) {
        OpenRecentFile(app, size_t(id - CmdRecentFirst));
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
            RefreshStatus(app);
            return true;
        case CmdZoomActual:
            if (CanvasCanZoom(app)) app.canvas.ZoomToActualSize();
            RefreshStatus(app);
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
        default: return false;
    }
}

void InstallShellHooks(AppState& app) {
    ShellHooks& hooks = app.hooks;
    hooks.openImageFile = [&app](const std::wstring& path) { OpenImageFile(app, path); };
    hooks.panelAction = [&app](int id, float value) { OnPanelAction(app, id, value); };
    hooks.command = [&app](WPARAM wParam, LPARAM) { HandleCommand(app, LOWORD(wParam)); };
    hooks.submitPreview = [&app] { SubmitPreview(app); };
    hooks.wandClick = [&app](int32_t x, int32_t y) { SubmitApply(app, true, x, y); };
    hooks.createAccelerators = [] { return CreateShortcutTable(); };
    InstallMenuHooks(app);
}

void UndoEdit(AppState& app) {
    ClearPreview(app);
    if (app.document.history.Undo(app.document)) AfterHistoryStep(app);
}

void RedoEdit(AppState& app) {
    ClearPreview(app);
    if (app.document.history.Redo(app.document)) AfterHistoryStep(app);
}

void SelectTool(AppState& app, ToolKind tool) {
    app.panel.tool = tool;
    app.canvas.SetPointerMode(PointerModeFor(tool));
    app.canvas.Invalidate();
    ClearPreview(app);
    // Only the brush tools show Size and Hardness; the canvas keeps its place.
    if (app.mainWindow) {
        RECT client{};
        GetClientRect(app.mainWindow, &client);
        app.panel.LayoutPanel(client.right - client.left, client.bottom - client.top,
                              GetDpiForWindow(app.mainWindow));
    }
    RefreshStatus(app);
    InvalidateMain(app);
}

void StepBrushSize(AppState& app, bool larger) {
    float v = larger ? app.panel.sizeValue * 1.2f : app.panel.sizeValue / 1.2f;
    v = std::clamp(v, float(kBrushSizeRange.minValue), float(kBrushSizeRange.maxValue));
    app.panel.sizeValue = v;
    BrushParams brush;
    brush.radius = v;
    brush.hardness = app.panel.hardnessValue / 100.0f;
    app.canvas.SetBrush(brush);
    RefreshStatus(app);
}

void ApplyZoomPreset(AppState& app, int index) {
    if (index >= 0 && index < kZoomPresetCount && CanvasCanZoom(app)) app.canvas.ZoomTo(float(kZoomPresets[index]));
    RefreshStatus(app);
}

void SwitchLanguage(AppState& app, size_t index) {
    std::vector<LanguageChoice> languages = ListLanguages();
    if (index >= languages.size() || !SetLanguage(languages[index].code)) return;
    WriteLanguageChoice(app.settingsPath, languages[index].code);
    // Every text changes length, so the panel is laid out anew.
    if (app.mainWindow) Relayout(app.panel, app.mainWindow, app.canvas.Window());
    SyncPanelState(app);
    RefreshStatus(app);
    app.canvas.SetHintText(StringTable::Lookup("canvas.hint"));  // the empty canvas's hint is translated too
    InvalidateMain(app);
}
