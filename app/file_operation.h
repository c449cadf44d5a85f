// Opening and exporting run off the UI thread, one at a time, so the window
// keeps painting and answering: the work runs on a thread of its own and
// reports progress and its end as private messages to the main window, where
// its finishing step runs. While it runs the document's pixels stay as they
// are (the commands that would change or replace the document wait, their
// buttons disabled, strokes and wand clicks are refused, an apply result is
// held back), so an export can read them without a copy; closing the window
// waits for the end.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct AppState;

// wParam: the percentage done (export), lParam 0.
constexpr UINT WM_APP_OPERATION_PROGRESS = WM_APP + 3;
// The operation's thread is done; its finishing step is still to run.
constexpr UINT WM_APP_OPERATION_DONE = WM_APP + 4;

enum class FileOperationKind { Open, Export };

// Reports the fraction done, 0 to 1, from the operation's thread.
using ProgressFunction = std::function<void(double fraction)>;

struct FileOperation {
    FileOperationKind kind = FileOperationKind::Open;
    std::wstring fileName;  // shown in the status line
    int percent = -1;       // last reported, -1 before the first report
    bool closeRequested = false;
    std::function<void(AppState& app)> finish;  // on the UI thread, after the thread is joined
    std::thread thread;
};

// Whether an open or an export is under way.
bool FileOperationBusy(const AppState& app);
// Runs work on a thread of its own and finish(app) on the UI thread once it
// is done; the status line shows the operation meanwhile. The work must not
// touch app. False, with nothing started, when an operation already runs or
// no thread can be made (the caller then does the work itself).
bool StartFileOperation(AppState& app, FileOperationKind kind, const std::wstring& fileName,
                        std::function<void(const ProgressFunction& progress)> work,
                        std::function<void(AppState& app)> finish);
// WM_APP_OPERATION_PROGRESS and WM_APP_OPERATION_DONE.
void OnFileOperationProgress(AppState& app, int percent);
void OnFileOperationDone(AppState& app);
// The window goes: waits for the thread; the finishing step does not run.
void AbandonFileOperation(AppState& app);
// "Exporting name... 40%" or "Opening name...", or empty with none running.
std::wstring FileOperationStatus(const AppState& app);
