#include "app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <memory>

#include "app/preview_requests.h"
#include "app/settings_file.h"
#include "canvas/cursors.h"
#include "chrome/panel_paint.h"
#include "editing/edit_history.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

namespace {

AppState* StateOf(HWND window) {
    return reinterpret_cast<AppState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void BindCanvasAndPanel(AppState& app) {
    CanvasView& canvas = app.canvas;
    canvas.SetHistory(&app.document.history);
    canvas.onEdited = [&app] {
        RefreshShell(app);
        CommitHeldApply(app);
    };
    canvas.onViewChanged = [&app] { RefreshShell(app); };
    canvas.onWandClick = [&app](int32_t x, int32_t y) {
        if (app.hooks.wandClick) app.hooks.wandClick(x, y);
    };
    canvas.onStrokeBegin = [&app] { ClearPreview(app); };
    canvas.onPointerEnter = [&app] {
        if (LeavePanel(app.panel)) InvalidateMain(app);
    };
    app.panel.handIcon = &HandIcon;
    app.panel.onAction = [&app](int id, float value) {
        if (app.hooks.panelAction) app.hooks.panelAction(id, value);
    };
}

bool StartWorker(AppState& app, HWND window) {
    return app.worker.Start([window](std::unique_ptr<RemovalResult> result) {
        // A result that cannot be posted is lost; the next request is unaffected.
        const UINT message = ResultMessage(*result);
        if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(result.get()))) result.release();
    });
}

LRESULT OnCreate(AppState& app, HWND window) {
    app.mainWindow = window;
    app.canvas.Create(window);  // the shell runs on without a canvas window
    app.canvas.SetHintText(StringTable::Lookup("canvas.hint"));
    BindCanvasAndPanel(app);
    InstallLabelMeasure(app.panel);
    app.darkTheme = false;
    ApplyTheme(app);
    if (!StartWorker(app, window)) {
        // Without the worker no removal can ever run; better to say so and stop
        // than to show a window whose main function silently does nothing.
        ShowMessageBox(app, StringTable::Lookup("dialog.workerFailed"), kAppTitle, MB_OK | MB_ICONERROR);
        app.mainWindow = nullptr;
        return -1;
    }
    DragAcceptFiles(window, TRUE);
    Relayout(app.panel, window, app.canvas.Window());
    RefreshShell(app);
    return 0;
}

// Results posted before the worker was joined would otherwise never be
// delivered, and their masks never freed.
void DrainQueuedResults(HWND window) {
    MSG message;
    while (PeekMessageW(&message, window, WM_APP_PREVIEW_RESULT, WM_APP_APPLY_RESULT, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The filter never holds back a quit request; put it back for the loop.
            PostQuitMessage(int(message.wParam));
            return;
        }
        delete reinterpret_cast<RemovalResult*>(message.lParam);
    }
}

// Every way out (the close box, Alt+F4, the system menu, a taskbar close)
// arrives here and asks the question Close asks; Cancel keeps the window.
void OnClose(AppState& app, HWND window) {
    // An open or export under way ends first; then the question comes (an
    // export that succeeded leaves nothing to ask about).
    if (FileOperationBusy(app)) {
        app.operation->closeRequested = true;
        return;
    }
    EndStrokeInProgress(app);
    if (!ConfirmDiscardEdits(app, "dialog.closeConfirm", "dialog.closeTitle")) return;
    DestroyWindow(window);
}

// A shutdown or log-off asks first: with unexported edits the answer is no,
// and the reason given is what the system shows beside the program while it
// waits, so the user can go back and export, or end the session anyway.
LRESULT OnQueryEndSession(AppState& app, HWND window) {
    if (FileOperationBusy(app) || (DocumentHasImage(app) && HasUnsavedEdits(app.document))) {
        ShutdownBlockReasonCreate(window, StringTable::Lookup("dialog.shutdownBlocked").c_str());
        return FALSE;
    }
    ShutdownBlockReasonDestroy(window);
    return TRUE;
}

void OnDestroy(AppState& app, HWND window) {
    KillTimer(window, kPreviewTimerId);
    // Only a forced end gets here with an operation running (a close waits for it).
    AbandonFileOperation(app);
    app.worker.Stop();
    DrainQueuedResults(window);
    DragAcceptFiles(window, FALSE);
    // A window whose creation was refused has no message loop waiting on it.
    if (app.mainWindow == window) PostQuitMessage(0);
}

void OnPaint(AppState& app, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (dc && width > 0 && height > 0) {
        ScopedMemoryDc memory(dc);
        ScopedBitmap bitmap(CreateCompatibleBitmap(dc, width, height));
        if (memory.Get() && bitmap.Get()) {
            ScopedSelectObject select(memory.Get(), bitmap.Get());
            PaintMainWindow(app, memory.Get(), width, height);
            BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(window, &ps);
}

void OnMinMaxInfo(HWND window, MINMAXINFO& info) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    WindowSize minimum = MinimumTrackSize(GetDpiForWindow(window), work.right - work.left, work.bottom - work.top);
    info.ptMinTrackSize.x = minimum.width;
    info.ptMinTrackSize.y = minimum.height;
}

void EndSourceView(AppState& app) {
    app.altDown = false;
    if (app.canvas.ShowSource()) app.canvas.SetShowSource(false);
}

// Whether a key message stands for the space bar by itself: with no window
// focused the system reports every key as a system key to the active window,
// and Alt+Space (the system menu) carries the Alt context bit.
bool IsPlainSpace(UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam != VK_SPACE) return false;
    if (message == WM_KEYDOWN || message == WM_KEYUP) return true;
    return (lParam & (LPARAM(1) << 29)) == 0;
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

// Keys the main window takes whichever of its windows has the focus (the
// canvas hands over what it does not use itself): the space bar as the
// temporary Hand tool, Alt as the view of the image as loaded, and the panel's
// keyboard focus. True when the key was used.
bool OnShellKey(AppState& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool down = IsKeyDown(message);
    const bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
    SidePanel& panel = app.panel;
    if (wParam == VK_MENU && (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)) {
        if (down) {
            app.altDown = true;
            if (!app.canvas.ShowSource()) app.canvas.SetShowSource(true);
        } else {
            EndSourceView(app);
        }
        return true;
    }
    if (IsPlainSpace(message, wParam, lParam)) {
        if (panel.focusId != 0) {
            // A focused button is pressed once per press, not per repeat.
            if (down && !repeat) panel.ActivateFocused();
            InvalidateMain(app);
        } else {
            app.canvas.SetSpaceHeld(down);
        }
        return true;
    }
    if (message != WM_KEYDOWN) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (wParam) {
        case VK_TAB:
            // The ring shows on the main window's keys, so the focus comes here.
            if (GetFocus() != window) SetFocus(window);
            panel.MoveFocus(!shift);
            InvalidateMain(app);
            return true;
        case VK_RETURN:
            if (panel.focusId == 0) return false;
            if (!repeat) panel.ActivateFocused();
            InvalidateMain(app);
            return true;
        case VK_ESCAPE:
            if (panel.focusId == 0) return false;
            panel.focusId = 0;
            InvalidateMain(app);
            return true;
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
        case VK_UP:
        case VK_PRIOR:
        case VK_NEXT: {
            const int step = (wParam == VK_PRIOR || wParam == VK_NEXT) ? 10 : 1;
            const bool up = wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_PRIOR;
            if (!panel.StepFocusedSlider(up ? step : -step)) return false;
            InvalidateMain(app);
            return true;
        }
        default:
            return false;
    }
}

void OnDropFiles(AppState& app, HDROP drop) {
    wchar_t path[MAX_PATH] = {};
    UINT copied = DragQueryFileW(drop, 0, path, MAX_PATH);
    DragFinish(drop);
    if (copied > 0 && app.hooks.openImageFile) app.hooks.openImageFile(std::wstring(path, copied));
}

LRESULT HandleMessage(AppState& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT mouseResult = 0;
    switch (message) {
        case WM_CREATE:
            return OnCreate(app, window);
        case WM_CLOSE:
            OnClose(app, window);
            return 0;
        case WM_QUERYENDSESSION:
            return OnQueryEndSession(app, window);
        case WM_ENDSESSION:
            // The session goes on after all: nothing blocks it any more.
            if (!wParam) ShutdownBlockReasonDestroy(window);
            return 0;
        case WM_DESTROY:
            OnDestroy(app, window);
            return 0;
        case WM_SIZE:
            Relayout(app.panel, window, app.canvas.Window());
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            if (suggested)
                SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            Relayout(app.panel, window, app.canvas.Window());
            return 0;
        }
        case WM_GETMINMAXINFO:
            if (lParam) OnMinMaxInfo(window, *reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_PAINT:
            OnPaint(app, window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSELEAVE:
        case WM_CANCELMODE:
            if (HandlePanelMouseMessage(app.panel, window, message, wParam, lParam, app.mouseTracking, mouseResult))
                return mouseResult;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Alt by itself never reaches the default handling, so it never
            // starts the system menu's keyboard mode; Alt+F4 and the like do.
            if (OnShellKey(app, window, message, wParam, lParam)) return 0;
            break;
        case WM_KILLFOCUS:
            // A click on the canvas gives it the keys: the panel's ring goes.
            if (app.panel.focusId != 0 && HWND(wParam) && HWND(wParam) == app.canvas.Window()) {
                app.panel.focusId = 0;
                InvalidateMain(app);
            }
            break;
        case WM_ACTIVATEAPP:
            // The key releases go to the other application, so the source view
            // and the temporary Hand end now.
            if (!wParam) {
                if (app.altDown) EndSourceView(app);
                app.canvas.SetSpaceHeld(false);
            }
            break;
        case WM_COMMAND:
            if (app.hooks.command) app.hooks.command(wParam, lParam);
            return 0;
        case WM_TIMER:
            if (wParam == kPreviewTimerId && app.hooks.submitPreview) app.hooks.submitPreview();
            return 0;
        case WM_DROPFILES:
            OnDropFiles(app, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (!item || item->CtlType != ODT_MENU) break;
            if (app.hooks.measureMenuItem) app.hooks.measureMenuItem(*item);
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!item || item->CtlType != ODT_MENU) break;
            if (app.hooks.drawMenuItem) app.hooks.drawMenuItem(*item);
            return TRUE;
        }
        case WM_APP_PREVIEW_RESULT:
            InstallPreviewResult(app, reinterpret_cast<RemovalResult*>(lParam));
            return 0;
        case WM_APP_APPLY_RESULT:
            InstallApplyResult(app, reinterpret_cast<RemovalResult*>(lParam));
            return 0;
        case WM_APP_OPERATION_PROGRESS:
            OnFileOperationProgress(app, int(wParam));
            return 0;
        case WM_APP_OPERATION_DONE:
            OnFileOperationDone(app);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool MaskFitsImage(const AppState& app, const SoftMask& mask) {
    return DocumentHasImage(app) && int64_t(mask.size()) == PixelCount(app.document.image);
}

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kMainClassName;
    if (RegisterClassExW(&wc)) return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateMainWindow(AppState& app, int width, int height) {
    return CreateWindowExW(0, kMainClassName, kAppTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, width, height, nullptr, nullptr, app.instance, &app);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    AppState* app = StateOf(window);
    if (!app) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (app->mainWindow == window) app->mainWindow = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return HandleMessage(*app, window, message, wParam, lParam);
    } catch (const std::exception&) {
        // Nothing may unwind through the system's window code. What fails here
        // is an allocation for a result or an edit; it is dropped and the
        // document stays as it was.
        return 0;
    }
}

void InstallPreviewResult(AppState& app, RemovalResult* result) {
    std::unique_ptr<RemovalResult> owned(result);
    if (!owned) return;
    Document& doc = app.document;
    if (owned->apply || owned->generation != doc.previewGeneration) return;
    // A preview that could not be computed must not leave the last one on
    // show as if it were the current settings'.
    if (!owned->error.empty()) {
        ClearPreview(app);
        return;
    }
    if (!MaskFitsImage(app, owned->mask)) return;
    doc.previewMask = std::move(owned->mask);
    app.canvas.SetPreviewMask(&doc.previewMask);
    RefreshShell(app);
}

void InstallApplyResult(AppState& app, RemovalResult* result) {
    std::unique_ptr<RemovalResult> owned(result);
    if (!owned || !owned->apply) return;
    TakeApplyResult(app, std::move(owned));
}

bool CommitRemovalMask(AppState& app, const SoftMask& mask) {
    if (!MaskFitsImage(app, mask)) return true;
    Document& doc = app.document;
    PixelRect rect{0, 0, doc.image.width, doc.image.height};
    // An edit that cannot be undone (no memory for the record) is not made.
    if (!RecordAlphaEdit(doc.history, doc, rect, [&] { ApplyRemovalMask(doc.image, mask); })) return false;
    RefreshShell(app, true);
    return true;
}

bool CommandLineFile(const wchar_t* commandTail, const wchar_t* commandLine, std::wstring& path) {
    if (!commandTail || !*commandTail || !commandLine) return false;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return false;
    if (count > 1) path = arguments[1];
    LocalFree(arguments);
    return count > 1 && !path.empty();
}

void PaintMainWindow(AppState& app, HDC dc, int width, int height) { PaintPanel(app.panel, dc, width, height); }

int RunProgram(AppState& app, HINSTANCE instance, const wchar_t* commandTail, int showCommand) {
    app.instance = instance;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    std::wstring executableFolder = ExecutableFolder();
    app.dataFolder = ResolveDataFolder();
    app.settingsPath = app.dataFolder + L"\\Quillfen.ini";
    InitLocalization(executableFolder, ReadLanguageChoice(app.settingsPath));
    if (app.hooks.loadRecentFiles) app.hooks.loadRecentFiles();

    if (!RegisterMainWindowClass(instance)) return 1;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    WindowSize size = InitialWindowSize(GetDpiForSystem(), work.right - work.left, work.bottom - work.top);
    HWND window = CreateMainWindow(app, size.width, size.height);
    if (!window) return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    std::wstring file;
    if (CommandLineFile(commandTail, GetCommandLineW(), file) && app.hooks.openImageFile) app.hooks.openImageFile(file);

    HACCEL accelerators = app.hooks.createAccelerators ? app.hooks.createAccelerators() : nullptr;
    MSG message{};
    int exitCode = 0;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            exitCode = int(message.wParam);
            break;
        }
        if (got == -1) {
            exitCode = 1;
            break;
        }
        if (accelerators && app.mainWindow && TranslateAcceleratorW(app.mainWindow, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (accelerators) DestroyAcceleratorTable(accelerators);
    return exitCode;
}
