#include "app/preview_requests.h"

#include <new>
#include <string>

#include "app/main_window.h"
#include "base/utf8.h"
#include "i18n/string_table.h"

namespace {

void ShowRemovalFailed(AppState& app, const std::string& error) {
    ShowMessageBox(app, Utf8ToWide(error, Utf8Mode::Lenient), StringTable::Lookup("dialog.removeFailed"),
                   MB_OK | MB_ICONERROR);
}

// Builds the request before any generation moves, so a copy that fails for
// lack of memory leaves the counters as they were.
bool HandToWorker(AppState& app, RemovalRequest request) {
    Document& doc = app.document;
    try {
        request.image = BuildRequestImage(app);
    } catch (const std::bad_alloc&) {
        return false;
    }
    request.generation = doc.requestGeneration + 1;
    doc.requestGeneration = request.generation;
    if (request.apply) {
        app.applies.inFlight = request.generation;
    } else {
        doc.previewGeneration = request.generation;
    }
    app.worker.Submit(std::move(request));
    return true;
}

void SendPreview(AppState& app) {
    if (!DocumentHasImage(app)) return;
    // A preview that cannot be made is no loss: the next change asks again.
    HandToWorker(app, RequestSettings(app.panel, 0, false, false, 0, 0));
}

void Commit(AppState& app, std::unique_ptr<RemovalResult> result) {
    app.applies.inFlight = 0;
    if (!result->error.empty()) {
        ShowRemovalFailed(app, result->error);
    } else if (DocumentHasImage(app) && !CommitRemovalMask(app, result->mask)) {
        ShowRemovalFailed(app, "Out of memory");
    }
    result.reset();
    RunNextApply(app);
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
    if (AppliesPending(app)) {
        app.applies.previewWanted = true;
        return;
    }
    SendPreview(app);
}

void SubmitApply(AppState& app, bool wand, int32_t x, int32_t y) {
    // While a file operation runs the document does not change.
    if (!DocumentHasImage(app) || FileOperationBusy(app)) return;
    ClearPreview(app);
    try {
        app.applies.waiting.push_back(RequestSettings(app.panel, 0, true, wand, x, y));
    } catch (const std::bad_alloc&) {
        ShowRemovalFailed(app, "Out of memory");
        return;
    }
    RunNextApply(app);
}

void RunNextApply(AppState& app) {
    ApplyQueue& q = app.applies;
    if (q.inFlight != 0 || q.held) return;
    while (!q.waiting.empty()) {
        RemovalRequest next = std::move(q.waiting.front());
        q.waiting.pop_front();
        if (!DocumentHasImage(app)) continue;
        if (HandToWorker(app, std::move(next))) return;
        // The image cannot be shared for want of memory: this apply cannot run.
        ShowRemovalFailed(app, "Out of memory");
    }
    if (q.previewWanted) {
        q.previewWanted = false;
        SendPreview(app);
    }
}

void TakeApplyResult(AppState& app, std::unique_ptr<RemovalResult> result) {
    if (!result || result->generation == 0 || result->generation != app.applies.inFlight) return;
    // Its mask goes in after the stroke's record: the stroke saved its undo
    // tiles as it went, and alpha changed under them would come back on Undo.
    // An open or export under way reads the pixels as they are, so it waits too.
    if ((app.canvas.Stroking() || FileOperationBusy(app)) && result->error.empty()) {
        app.applies.held = std::move(result);
        return;
    }
    Commit(app, std::move(result));
}

void CommitHeldApply(AppState& app) {
    if (!app.applies.held || app.canvas.Stroking() || FileOperationBusy(app)) return;
    Commit(app, std::move(app.applies.held));
}

void RestoreDefaults(AppState& app) {
    app.panel.RestoreDefaultValues();
    SettingsChanged(app, SettingsTouched::All);
}

std::shared_ptr<const RgbaImage> BuildRequestImage(AppState& app) { return RequestImage(app.document); }
