#include "app/app_state.h"

#include "chrome/status_line.h"
#include "chrome/theme.h"
#include "i18n/string_table.h"

namespace {

// Not declared by every SDK the program builds with, so it is looked up; a
// system without it has no packaged applications either.
bool HasPackageIdentity() {
    using Function = LONG(WINAPI*)(UINT32*, PWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return false;
    auto function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentPackageFamilyName")));
    if (!function) return false;
    UINT32 length = 0;
    constexpr LONG kAppModelErrorNoPackage = 15700;
    return function(&length, nullptr) != kAppModelErrorNoPackage;
}

}  // namespace

bool DocumentHasImage(const AppState& app) { return IsValidImage(app.document.image); }

void RefreshShell(AppState& app, bool pixelsChanged) {
    if (pixelsChanged) app.canvas.InvalidateImage();
    // A copy no request can use any more is freed on the worker's thread.
    if (SnapshotIsStale(app.document)) app.worker.Discard(std::move(app.document.snapshot));
    SyncPanelState(app);
    RefreshStatus(app);
}

void InvalidateMain(const AppState& app) {
    if (app.mainWindow) InvalidateRect(app.mainWindow, nullptr, FALSE);
}

void SyncPanelState(AppState& app) {
    app.panel.hasImage = DocumentHasImage(app);
    app.panel.canUndo = app.document.history.CanUndo();
    app.panel.canRedo = app.document.history.CanRedo();
    app.canvas.SetBrush(PanelBrush(app.panel));
    app.canvas.SetBackdrop(app.backdrop);
    app.panel.backdropChecker = app.backdrop.kind == BackdropKind::Checker;
    app.panel.backdropColour = BackdropColour(app.backdrop);
}

void ClearPreview(AppState& app) {
    app.statusNotice.clear();
    app.document.previewGeneration = 0;
    app.document.previewMask.clear();
    // Dropping a shown mask marks the bitmap for a rebuild inside SetPreviewMask. With no
    // mask on show the bitmap already matches the document, and a forced rebuild here
    // would cost every stroke start a full-image pass on large photos.
    app.canvas.SetPreviewMask(nullptr);
    app.canvas.Invalidate();
    RefreshShell(app);
}

void RefreshStatus(AppState& app) {
    StatusInputs in;
    in.hasImage = DocumentHasImage(app);
    in.width = app.document.image.width;
    in.height = app.document.image.height;
    in.zoom = app.canvas.Zoom();
    in.tool = app.panel.tool;
    in.sizeValue = app.panel.sizeValue;
    in.historyBytes = int64_t(app.document.history.TotalBytes());
    in.hasPreview = !app.document.previewMask.empty();
    in.notice = FileOperationBusy(app) ? FileOperationStatus(app) : app.statusNotice;
    SetStatusText(app.panel, in);
    InvalidateMain(app);
}

void ApplyTheme(AppState& app) {
    const ThemePalette& palette = app.darkTheme ? DarkPalette() : LightPalette();
    app.panel.palette = palette;
    app.canvas.SetPalette(palette);  // drops its device resources and repaints
    RefreshShell(app);
}

void ToggleTheme(AppState& app) {
    app.darkTheme = !app.darkTheme;
    ApplyTheme(app);
}

void RetireResultsInFlight(AppState& app) {
    // Skipping a generation costs nothing: no request carries it, so every
    // result handed out before this point now fails the comparison.
    ++app.document.requestGeneration;
    app.document.previewGeneration = 0;
    RetireApplies(app);
}

bool AppliesPending(const AppState& app) {
    const ApplyQueue& q = app.applies;
    return q.inFlight != 0 || !q.waiting.empty() || q.held;
}

bool RetireApplies(AppState& app) {
    const bool pending = AppliesPending(app);
    ApplyQueue& q = app.applies;
    q.inFlight = 0;
    q.waiting.clear();
    q.held.reset();
    app.worker.CancelApplies();
    // A preview asked for while they were pending is no longer held back by them.
    if (q.previewWanted) {
        q.previewWanted = false;
        if (app.mainWindow) SetTimer(app.mainWindow, kPreviewTimerId, kPreviewTimerMs, nullptr);
    }
    if (pending) app.statusNotice = StringTable::Lookup("status.removalCancelled");
    return pending;
}

void EndStrokeInProgress(AppState& app) {
    if (app.canvas.Stroking()) app.canvas.EndStroke();
}

bool ConfirmDiscardEdits(AppState& app, const char* textKey, const char* captionKey) {
    if (!DocumentHasImage(app) || !HasUnsavedEdits(app.document)) return true;
    return ShowMessageBox(app, StringTable::Lookup(textKey), StringTable::Lookup(captionKey),
                          MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

int ShowMessageBox(AppState& app, const std::wstring& text, const std::wstring& caption, UINT type) {
    if (app.messageBox) return app.messageBox(app.mainWindow, text, caption, type);
    return MessageBoxW(app.mainWindow, text.c_str(), caption.c_str(), type);
}

std::wstring ExecutableFolder() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return FolderOfPath(std::wstring(buffer, length));
}

std::wstring ResolveDataFolder() {
    std::wstring executableFolder = ExecutableFolder();
    if (!HasPackageIdentity()) return executableFolder;
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    // A value that does not fit reports the size it needs, which is >= MAX_PATH.
    if (length == 0 || length >= MAX_PATH) return executableFolder;
    std::wstring localAppData(buffer, length);
    std::wstring folder = DataFolderFor(true, &localAppData, executableFolder);
    CreateDirectoryW(folder.c_str(), nullptr);  // may exist already
    return folder;
}
