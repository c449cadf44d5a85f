/*
 * Carries one open or export at a time from start to finish, with app.operation non-null as the
 * sign that one is running. The work's thread never touches app: it only posts messages to the
 * main window, whose handlers update the percentage and then join the thread, unlock editing and
 * run the finishing step. Teardown takes a separate path that joins and drops the operation
 * without finishing it.
 */
#include "app/file_operation.h"

#include <new>
#include <system_error>
#include <utility>

#include "app/app_state.h"
#include "app/preview_requests.h"
#include "i18n/string_table.h"

namespace {

// The work and the messages it sends, all on the operation's thread.
void RunOperation(HWND window, const std::function<void(bool workDone)>& hold,
                  const std::function<void(const ProgressFunction&)>& work) {
    int lastPercent = -1;
    const ProgressFunction progress = [window, &lastPercent](double fraction) {
        // Truncates, so 0.456 gives 45, and 100 is sent only once the fraction reaches 1.
        const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : int(fraction * 100.0);
        // Repeats within one whole percent are not posted, which keeps the window's queue short;
        // starting at -1 lets a first report of 0 through.
        if (percent == lastPercent) return;
        lastPercent = percent;
        PostMessageW(window, WM_APP_OPERATION_PROGRESS, WPARAM(percent), 0);
    };
    try {
        if (hold) hold(false);
        work(progress);
        if (hold) hold(true);
    } catch (...) {
        // The work reports its own failures; nothing may end the thread abruptly.
    }
    // Outside the try, so work that threw still ends the operation; otherwise editing would stay
    // locked.
    PostMessageW(window, WM_APP_OPERATION_DONE, 0, 0);
}

// Commands that change the document and strokes follow the operation's state.
void ShowBusy(AppState& app, bool busy) {
    app.panel.busy = busy;
    app.canvas.SetEditingLocked(busy);
}

}  // namespace

bool FileOperationBusy(const AppState& app) { return app.operation != nullptr; }

bool StartFileOperation(AppState& app, FileOperationKind kind, const std::wstring& fileName,
                        std::function<void(const ProgressFunction& progress)> work,
                        std::function<void(AppState& app)> finish) {
    if (app.operation || !app.mainWindow) return false;
    try {
        auto operation = std::make_unique<FileOperation>();
        operation->kind = kind;
        operation->fileName = fileName;
        operation->finish = std::move(finish);
        operation->thread = std::thread(RunOperation, app.mainWindow, app.holdFileOperation, std::move(work));
        // The thread may have posted its end already, but that message waits in the queue until
        // this thread returns to its message loop.
        app.operation = std::move(operation);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    ShowBusy(app, true);
    RefreshShell(app);
    return true;
}

void OnFileOperationProgress(AppState& app, int percent) {
    if (!app.operation) return;
    app.operation->percent = percent;
    RefreshStatus(app);
}

void OnFileOperationDone(AppState& app) {
    if (!app.operation) return;
    // Emptied before finish runs, so the finishing step sees no operation under way and may start
    // another.
    std::unique_ptr<FileOperation> operation = std::move(app.operation);
    if (operation->thread.joinable()) operation->thread.join();  // it posted as its last act
    ShowBusy(app, false);
    if (operation->finish) operation->finish(app);
    RefreshShell(app);
    // What waited for the operation goes on now.
    CommitHeldApply(app);
    // Posted last, so the question about unexported edits sees what finish changed.
    if (operation->closeRequested && app.mainWindow) PostMessageW(app.mainWindow, WM_CLOSE, 0, 0);
}

void AbandonFileOperation(AppState& app) {
    if (!app.operation) return;
    // Destroying a std::thread that is still joinable would terminate the process.
    if (app.operation->thread.joinable()) app.operation->thread.join();
    app.operation.reset();
}

std::wstring FileOperationStatus(const AppState& app) {
    if (!app.operation) return {};
    const FileOperation& op = *app.operation;
    if (op.kind == FileOperationKind::Open) return StringTable::Format("status.opening", {{L"name", op.fileName}});
    const int percent = op.percent < 0 ? 0 : op.percent;
    return StringTable::Format("status.exporting", {{L"name", op.fileName}, {L"percent", std::to_wstring(percent)}});
}
