// The shell's one command path: the 18-entry accelerator table that the
// message loop translates for the main window (so shortcuts work while the
// canvas has the focus), the dispatcher that every command reaches, whether
// from a shortcut, a menu, a panel button, a tool button or the zoom link, the
// panel's action entry that routes buttons there and sliders and toggles to the
// settings change, and the small operations only commands run.
#pragma once

#include <windows.h>

#include <array>

#include "app/app_state.h"
#include "chrome/command_ids.h"
#include "chrome/tool_kind.h"

// In table order: Ctrl+O, Ctrl+S, Ctrl+E, Ctrl+W, Ctrl+Z, Ctrl+Y, E, R, W, H, [, ], Ctrl+0, Ctrl+1,
// Ctrl+Enter (Auto Remove), Ctrl+V (paste image), Ctrl+C (copy result), B (next backdrop).
extern const std::array<ACCEL, 18> kShortcutTable;
// The table as an accelerator handle; the caller destroys it.
HACCEL CreateShortcutTable();

// Dispatches a command id (the low word of WM_COMMAND's wParam, or what a panel
// button carries). False for an id no command takes.
bool HandleCommand(AppState& app, int id);

// The panel's onAction: a button, tool button or the zoom link runs its
// command; a toggle flips its flag; both a toggle and a slider (whose new
// value the panel has stored) end in SettingsChanged. value is not read. The
// main window is invalidated after every id.
void OnPanelAction(AppState& app, int id, float value);

// Binds the main window's and the start-up's hooks to the flows, the panel
// dispatcher, the preview timer, wand clicks, commands and the shortcut table,
// and the menus' hooks (owner-drawn items, the recent list at start-up).
void InstallShellHooks(AppState& app);

// Both drop a shown preview first, even when there is nothing to step through.
void UndoEdit(AppState& app);
void RedoEdit(AppState& app);
// Also when tool is already current: the preview goes and the panel is laid out again.
void SelectTool(AppState& app, ToolKind tool);
// Brush size divided or multiplied by 1.2, rounded to a whole pixel (at least
// one pixel of change) and kept within 1..200.
void StepBrushSize(AppState& app, bool larger);
// The zoom menu's preset index (0 = 25 %); out-of-range indices only refresh the status.
void ApplyZoomPreset(AppState& app, int index);
// Language index into ListLanguages(); one without loaded texts does nothing.
void SwitchLanguage(AppState& app, size_t index);

// The backdrop behind the image: shown by the canvas and the toolbar button,
// and kept in the settings file.
void SetBackdrop(AppState& app, const Backdrop& backdrop);
// B: the next of checkerboard, white, black and (once chosen) the custom colour.
void CycleBackdrop(AppState& app);
// The colour dialog, opened on the current custom colour; a confirmed colour
// becomes the backdrop. Cancelled, nothing changes.
void ChooseCustomBackdrop(AppState& app);
// The backdrop button's menu of the four choices, under the button.
void ShowBackdropMenu(AppState& app);
// An export option changed: kept in the settings file; the next export reads it.
void SetExportOptions(AppState& app, const ExportOptions& options);
