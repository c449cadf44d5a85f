// The program's only top-level window, "QuillfenMain": builds the interface at
// creation (canvas child, callbacks, theme, worker), routes mouse input to the
// side panel, paints the chrome double-buffered, keeps the layout in step with
// size and DPI, turns Alt into the canvas's source view, opens dropped files and
// installs the results the worker posts back. Also the start-up sequence.
#pragma once

#include <windows.h>

#include "app/app_state.h"

// The class "QuillfenMain" with icon 1 from instance. False when it cannot be registered.
bool RegisterMainWindowClass(HINSTANCE instance);
// Creates the main window for app (the class must be registered). Null when
// creation fails, including when the worker cannot be started (the user has
// then been told why).
HWND CreateMainWindow(AppState& app, int width, int height);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_APP_PREVIEW_RESULT: shows the mask when it belongs to the preview still
// wanted and fits the image. Takes ownership of result (null is ignored).
void InstallPreviewResult(AppState& app, RemovalResult* result);
// WM_APP_APPLY_RESULT: commits the mask when it answers the apply in the
// worker (TakeApplyResult). Takes ownership of result (null is ignored).
void InstallApplyResult(AppState& app, RemovalResult* result);
// Lowers alpha by a whole-image soft mask as one undo step; a mask of the wrong
// size, or no image, changes nothing. Leaves the preview state alone. False
// only when the step cannot be recorded for want of memory (then nothing
// changed).
bool CommitRemovalMask(AppState& app, const SoftMask& mask);

// What WM_PAINT draws into its off-screen bitmap of width x height.
void PaintMainWindow(AppState& app, HDC dc, int width, int height);

// The file named on the command line: the first argument after the program's
// name, split as CommandLineToArgvW does (quotes keep spaces). Further arguments
// are ignored. False when the tail is empty or names no file.
bool CommandLineFile(const wchar_t* commandTail, const wchar_t* commandLine, std::wstring& path);

// The whole life of the process from the entry point: DPI awareness, common
// controls, data folder, localization, recent files, the window, the command
// line, accelerators and the message loop. Returns the exit code.
int RunProgram(AppState& app, HINSTANCE instance, const wchar_t* commandTail, int showCommand);
