#include "app/preview_requests.h"

#include <cmath>

#include "app/app_menus.h"
#include "app/commands.h"
#include "app/document_flows.h"

namespace {

// trunc(value) kept inside [low, high]; a value that is not a number counts as low.
int32_t TruncateInto(float value, int32_t low, int32_t high) {
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    return int32_t(std::trunc(value));
}

void SetCanvasBrush(AppState& app) {
    BrushParams brush;
    brush.radius = app.panel.sizeValue;
    brush.hardness = app.panel.hardnessValue / 100.0f;
    app.canvas.SetBrush(brush);
}

void FlipAndSchedule(AppState& app, bool SidePanel::*flag) {
    app.panel.*flag = !(app.panel.*flag);
    StartPreviewTimer(app);
}

// Builds the request before any generation moves, so a copy that fails for
// lack of memory leaves the counters as they were.
void HandToWorker(AppState& app, bool apply, bool wand, int32_t x, int32_t y) {
    Document& doc = app.document;
    RemovalRequest request = RequestSettings(app.panel, doc.requestGeneration + 1, apply, wand, x, y);
    request.image = BuildRequestImage(app);
    doc.requestGeneration = request.generation;
    if (!apply) doc.previewGeneration = request.generation;
    app.worker.Submit(std::move(request));
}

}  // namespace

void OnPanelAction(AppState& app, int id, float) {
    switch (PanelItemId(id)) {
        case PanelItemId::OpenButton: ShowOpenDialog(app); break;
        case PanelItemId::ExportButton: ExportPng(app); break;
        case PanelItemId::CloseButton: CloseDocument(app); break;
        case PanelItemId::UndoButton: UndoEdit(app); break;
        case PanelItemId::RedoButton: RedoEdit(app); break;
        case PanelItemId::ThemeButton: ToggleTheme(app); break;
        case PanelItemId::MenuButton: ShowAppMenu(app); break;
        case PanelItemId::EraseTool: SelectTool(app, ToolKind::Erase); break;
        case PanelItemId::RestoreTool: SelectTool(app, ToolKind::Restore); break;
        case PanelItemId::WandTool: SelectTool(app, ToolKind::Wand); break;
        case PanelItemId::HandTool: SelectTool(app, ToolKind::Hand); break;
        case PanelItemId::SizeSlider:
        case PanelItemId::HardnessSlider:
            SetCanvasBrush(app);
            RefreshStatus(app);
            break;
        case PanelItemId::ToleranceSlider:
        case PanelItemId::FeatherSlider:
            StartPreviewTimer(app);
            RefreshStatus(app);
            break;
        case PanelItemId::GradientToggle: FlipAndSchedule(app, &SidePanel::gradientAdapt); break;
        case PanelItemId::AutoRemoveButton: SubmitApply(app, false, 0, 0); break;
        case PanelItemId::PerceptualToggle: FlipAndSchedule(app, &SidePanel::perceptual); break;
        case PanelItemId::EdgeAwareToggle: FlipAndSchedule(app, &SidePanel::edgeAware); break;
        // Read only by the export: the preview does not depend on it.
        case PanelItemId::CleanFringeToggle: app.panel.cleanFringe = !app.panel.cleanFringe; break;
        case PanelItemId::CleanupToggle: FlipAndSchedule(app, &SidePanel::cleanup); break;
        case PanelItemId::AutoToleranceToggle: FlipAndSchedule(app, &SidePanel::autoTolerance); break;
        case PanelItemId::MultiColorToggle: FlipAndSchedule(app, &SidePanel::multiColor); break;
        case PanelItemId::RevertButton: RevertDocument(app); break;
        case PanelItemId::RestoreDefaultsButton: RestoreDefaults(app); break;
        case PanelItemId::ZoomLink: ShowZoomMenu(app); break;
        default: break;
    }
    if (app.mainWindow) InvalidateRect(app.mainWindow, nullptr, FALSE);
}

void StartPreviewTimer(AppState& app) {
    if (app.mainWindow) SetTimer(app.mainWindow, kPreviewTimerId, kPreviewTimerMs, nullptr);
}

void SubmitPreview(AppState& app) {
    if (app.mainWindow) KillTimer(app.mainWindow, kPreviewTimerId);
    if (!DocumentHasImage(app)) return;
    HandToWorker(app, false, false, 0, 0);
}

void SubmitApply(AppState& app, bool wand, int32_t x, int32_t y) {
    if (!DocumentHasImage(app)) return;
    ClearPreview(app);
    HandToWorker(app, true, wand, x, y);
}

void RestoreDefaults(AppState& app) {
    app.panel.RestoreDefaultValues();
    SetCanvasBrush(app);
    StartPreviewTimer(app);
    RefreshStatus(app);
}

RgbaImage BuildRequestImage(const AppState& app) {
    RgbaImage copy;
    copy.width = app.document.image.width;
    copy.height = app.document.image.height;
    copy.pixels = app.document.image.pixels;
    return copy;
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
    static_cast<RemovalSettings&>(request) = MakeRemovalSettings(
        CurrentRemovalParams(panel), TruncateInto(panel.featherValue, kFeatherRange.minValue, kFeatherRange.maxValue),
        panel.edgeAware);
    request.generation = generation;
    request.apply = apply;
    request.wand = wand;
    request.wandX = x;
    request.wandY = y;
    return request;
}
