// How settings become removal requests: the one entry every changed setting
// ends in, the 150 ms preview timer that turns a burst of parameter changes
// into one preview request, apply requests (Auto Remove and wand clicks), and
// the generation numbers that keep stale results off the screen.
#pragma once

#include <cstdint>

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
// WM_TIMER id 1: kills the timer, then asks for a preview of the current settings.
void SubmitPreview(AppState& app);
// Auto Remove (wand false, x = y = 0) or a wand click at image pixel (x, y):
// drops the preview and asks for a result to commit as one undo step.
void SubmitApply(AppState& app, bool wand, int32_t x, int32_t y);
// Puts the panel's values back to their defaults: a settings change of all of them.
void RestoreDefaults(AppState& app);

// A copy of the working image (size and RGBA pixels) for the worker.
RgbaImage BuildRequestImage(const AppState& app);
