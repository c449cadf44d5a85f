// The program's one process-wide state: the open document, the side panel (the
// only home of the user's parameter values), the canvas, the removal worker and
// the few shell flags, plus the helpers that run after almost every document
// change and the start-up rules (data folder, window sizes). Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillfen_version.h"

#include "app/file_operation.h"
#include "app/shell_rules.h"
#include "app/ui_seam.h"
#include "canvas/canvas_view.h"
#include "chrome/side_panel.h"
#include "editing/document.h"
#include "engine/preview_worker.h"

inline constexpr wchar_t kMainClassName[] = L"QuillfenMain";
inline constexpr wchar_t kAppTitle[] = L"Quillfen " QUILLFEN_VERSION_WIDE;
// The preview timer: a burst of parameter changes yields one preview request.
constexpr UINT_PTR kPreviewTimerId = 1;
constexpr UINT kPreviewTimerMs = 150;
// The worker's results reach the main window as these messages, a heap
// RemovalResult in lParam that the window owns from then on.
constexpr UINT WM_APP_PREVIEW_RESULT = WM_APP + 1;
constexpr UINT WM_APP_APPLY_RESULT = WM_APP + 2;
inline UINT ResultMessage(const RemovalResult& result) {
    return result.apply ? WM_APP_APPLY_RESULT : WM_APP_PREVIEW_RESULT;
}

// Where the main window and the start-up hand over to the document flows,
// commands, preview requests, menus and settings. An unset hook does nothing,
// so the window runs (with an empty document) before those pieces are bound.
struct ShellHooks {
    std::function<void(const std::wstring& path)> openImageFile;  // dropped file, command line
    std::function<void(int id, float value)> panelAction;         // the panel's onAction
    std::function<void(WPARAM wParam, LPARAM lParam)> command;    // WM_COMMAND
    std::function<void()> submitPreview;                          // the preview timer fired
    std::function<void(int32_t x, int32_t y)> wandClick;          // a wand click on the canvas
    std::function<void(MEASUREITEMSTRUCT& item)> measureMenuItem;  // owner-drawn menu items
    std::function<void(const DRAWITEMSTRUCT& item)> drawMenuItem;
    std::function<void()> loadRecentFiles;                        // start-up, before the window
    std::function<HACCEL()> createAccelerators;                   // start-up, after the window
};

// Message boxes go through here so tests can answer them; unset means MessageBoxW.
using MessageBoxFunction =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

// The applies the user asked for (Auto Remove, wand clicks), run one at a
// time in the order asked, each on the image as the previous one left it.
struct ApplyQueue {
    uint64_t inFlight = 0;                 // generation of the one in the worker; 0 = none
    std::deque<RemovalRequest> waiting;    // settings and target only: the image is read when each starts
    // A result that arrived during a brush stroke: committed right after the
    // stroke's own record is in the history, so each undoes exactly itself.
    // Likewise one that arrived while an open or export ran, until its end.
    std::unique_ptr<RemovalResult> held;
    bool previewWanted = false;            // a preview asked for meanwhile, sent once all have landed
};

struct AppState {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    std::wstring dataFolder;
    std::wstring settingsPath;
    std::vector<std::wstring> recentFiles;  // most recent first, at most 10
    Document document;
    SidePanel panel;
    CanvasView canvas;
    PreviewWorker worker;
    bool darkTheme = false;
    bool altDown = false;
    bool mouseTracking = false;
    ApplyQueue applies;
    // The open image came from the clipboard: it has no file, and the export
    // proposes "pasted-nobg.png" in the pictures folder.
    bool pastedDocument = false;
    // View and export choices the settings file keeps.
    Backdrop backdrop;
    ExportOptions exportOptions;
    // A short note before the status line ("Removal cancelled"), until the
    // next change that drops the preview.
    std::wstring statusNotice;
    // The open or export under way, or none.
    std::unique_ptr<FileOperation> operation;

    ShellHooks hooks;
    MessageBoxFunction messageBox;
    FileDialogSeam fileDialogs;  // Open and Save dialogs; unset shows the real ones
    // The colour dialog of the custom backdrop: colour in is the current one,
    // out the chosen one; false when cancelled. Unset shows the real one.
    std::function<bool(HWND owner, uint32_t& rgb)> chooseColour;
    // Called on an open's or export's thread before its work (false) and
    // after it (true); tests hold the operation there. Unset in the program.
    std::function<void(bool workDone)> holdFileOperation;
};

// What a left press on the canvas does with each tool.
constexpr PointerMode PointerModeFor(ToolKind tool) {
    switch (tool) {
        case ToolKind::Erase: return PointerMode::Erase;
        case ToolKind::Restore: return PointerMode::Restore;
        case ToolKind::Wand: return PointerMode::Wand;
        case ToolKind::Hand: return PointerMode::Pan;
    }
    return PointerMode::Erase;
}

// width > 0, height > 0 and exactly width * height * 4 pixel bytes.
bool DocumentHasImage(const AppState& app);

// The one refresh point: every change of the document, its history, the
// preview, the view, the tool or a setting ends here. It brings the panel's
// flags and the canvas brush up to date (SyncPanelState), rebuilds the status
// line (RefreshStatus) and repaints the main window; with pixelsChanged the
// canvas also rebuilds its bitmap from the document.
void RefreshShell(AppState& app, bool pixelsChanged = false);
// Its parts. Panel flags from the document and history; brush values into
// the canvas; repaints nothing.
void SyncPanelState(AppState& app);
// Rebuilds the status line texts and invalidates the main window.
void RefreshStatus(AppState& app);
// The whole main window is painted again (no erase); nothing without one.
void InvalidateMain(const AppState& app);

// Drops the shown preview and any preview still being computed (an apply
// result in flight is still accepted) and the status notice, then refreshes.
void ClearPreview(AppState& app);
// Installs the palette darkTheme selects into the panel and the canvas and repaints both.
void ApplyTheme(AppState& app);
void ToggleTheme(AppState& app);
// The open image was replaced or closed: results computed for the previous one
// (preview or apply, still in the worker or already queued) must not land on
// this one, even when the sizes match. Moves the request generation on,
// clears the preview generation and retires the applies.
void RetireResultsInFlight(AppState& app);
// Whether an apply the user asked for has not landed yet.
bool AppliesPending(const AppState& app);
// Forgets every apply not yet landed (the worker abandons the one it
// computes); true when there was one, and the status then says so.
bool RetireApplies(AppState& app);
// A stroke still under way (a shortcut pressed while dragging) ends and is
// recorded before a command changes the document under it.
void EndStrokeInProgress(AppState& app);
// Edits that were not exported may be lost: asks textKey's question (OK /
// Cancel) and returns whether to go on. Asks nothing without such edits.
bool ConfirmDiscardEdits(AppState& app, const char* textKey, const char* captionKey);

// Shows a message box owned by the main window through app.messageBox.
int ShowMessageBox(AppState& app, const std::wstring& text, const std::wstring& caption, UINT type);

// The running executable's folder.
std::wstring ExecutableFolder();
// DataFolderFor this process; a packaged installation's folder is created.
std::wstring ResolveDataFolder();
