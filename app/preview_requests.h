// How settings become removal requests: the one entry every changed setting
// ends in, the 150 ms preview timer that turns a burst of parameter changes
// into one preview request, apply requests (Auto Remove and wand clicks),
// which run one after another in the order asked, and the generation numbers
// that keep stale results off the screen.
#pragma once

#include <cstdint>
#include <memory>

#include "app/app_state.h"
#include "engine/auto_removal.h"
#include "engine/preview_worker.h"

// What a changed setting touches: the brush (Size, Hardness), the removal
// (Tolerance, Feather and the removal options), only the export (Clean color
// fringe), or all of them (Restore defaults).
enum class SettingsTouched { Brush, Removal, ExportOnly, All };
// A setting of the panel has its new value: a removal setting schedules a
// preview, and the shell refreshes (the brush follows its values).
void SettingsChanged(AppState& app, SettingsTouched touched);

// (Re)starts the one-shot preview timer; nothing without a main window.
void StartPreviewTimer(AppState& app);
// WM_TIMER id 1: kills the timer, then asks for a preview of the current
// settings, or, while applies are pending, once the last has landed (a preview
// of the image before them would be shown over the image after them).
void SubmitPreview(AppState& app);
// Auto Remove (wand false, x = y = 0) or a wand click at image pixel (x, y):
// drops the preview and queues a result to commit as one undo step. The
// settings are the ones of this moment.
void SubmitApply(AppState& app, bool wand, int32_t x, int32_t y);
// Sends the next queued apply when none is in the worker and none waits for a
// stroke to end, reading the image as it is now; with none left, a preview
// wanted meanwhile.
void RunNextApply(AppState& app);
// WM_APP_APPLY_RESULT for the apply in the worker: committed at once, or held
// while a stroke or a file operation is under way; a failed one is reported.
// Then the next apply.
void TakeApplyResult(AppState& app, std::unique_ptr<RemovalResult> result);
// A stroke or a file operation ended (a stroke's record is in the history):
// the result held for it is committed.
void CommitHeldApply(AppState& app);
// Puts the panel's values back to their defaults: a settings change of all of them.
void RestoreDefaults(AppState& app);

// The image the worker reads: shared with the document while nothing changed.
std::shared_ptr<const RgbaImage> BuildRequestImage(AppState& app);
