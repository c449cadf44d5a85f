// The shell's side of the popup menus and the About window: what they show is
// read from AppState and the localization module, and the main window's
// owner-draw messages and the start-up's recent-list load are bound here.
#pragma once

#include "app/app_state.h"
#include "chrome/menus.h"

// What the application menu shows for app: whether Paste and Copy can run,
// the export options, its theme, the languages with the current one, and the
// recent files.
AppMenuInput AppMenuInputFor(const AppState& app);

// The application menu at the cursor (the toolbar's menu button).
void ShowAppMenu(AppState& app);
// The zoom preset menu at the cursor (the status line's zoom link), checking the canvas's zoom.
void ShowZoomMenu(AppState& app);
// The About window over the main window.
void ShowAboutDialog(AppState& app);

// Binds hooks.measureMenuItem, hooks.drawMenuItem and hooks.loadRecentFiles
// (which also reads the backdrop and the export options).
void InstallMenuHooks(AppState& app);
