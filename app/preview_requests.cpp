#include "app/preview_requests.h"

#include <cmath>

namespace {

// trunc(value) kept inside [low, high]; a value that is not a number counts as low.
int32_t TruncateInto(float value, int32_t low, int32_t high) {
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    return int32_t(std::trunc(value));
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

void SettingsChanged(AppState& app, SettingsTouched touched) {
    // The brush follows its values in the refresh below; the export reads its
    // option when it runs.
    if (touched == SettingsTouched::Removal || touched == SettingsTouched::All) StartPreviewTimer(app);
    RefreshShell(app);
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
    SettingsChanged(app, SettingsTouched::All);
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
