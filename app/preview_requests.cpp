#include "app/preview_requests.h"

namespace {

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
