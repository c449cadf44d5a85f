/*
 * Reads what the popup menus show out of AppState and passes it to functions of the same names
 * that take a window handle instead of the state. The menu input is gathered afresh at each
 * opening, so a changed setting needs no update here.
 */
#include "app/app_menus.h"

#include "app/settings_file.h"
#include "chrome/about_dialog.h"
#include "chrome/menus.h"
#include "i18n/language_files.h"
#include "win/clipboard.h"

AppMenuInput AppMenuInputFor(const AppState& app) {
    AppMenuInput input;
    input.darkTheme = app.darkTheme;
    input.languages = ListLanguages();
    input.currentLanguage = CurrentLanguage();
    input.recentFiles = app.recentFiles;
    // The busy test comes first, so the clipboard is not queried while an open or export runs.
    input.canPaste = !FileOperationBusy(app) && ClipboardHoldsImage();
    input.canCopy = DocumentHasImage(app);
    input.exportOptions = app.exportOptions;
    return input;
}

void ShowAppMenu(AppState& app) {
    // Under the menu button, right edges flush: the menu never overhangs the window.
    const PixelRect& button = app.panel.buttons[kMenuIndex].rect;
    POINT corner{button.x1, button.y1};
    if (app.mainWindow) ClientToScreen(app.mainWindow, &corner);
    ShowAppMenu(app.mainWindow, AppMenuInputFor(app), corner.x, corner.y);
}

void ShowZoomMenu(AppState& app) { ShowZoomMenu(app.mainWindow, app.canvas.Zoom()); }

void ShowAboutDialog(AppState& app) { ShowAboutDialog(app.mainWindow); }

void InstallMenuHooks(AppState& app) {
    // The hooks hold app by reference and live inside it, so app must stay at one address.
    app.hooks.measureMenuItem = [&app](MEASUREITEMSTRUCT& item) { MeasureMenuItem(app.mainWindow, item); };
    app.hooks.drawMenuItem = [&app](const DRAWITEMSTRUCT& item) { DrawMenuItem(app.mainWindow, item); };
    app.hooks.loadRecentFiles = [&app] {
        LoadRecentFiles(app);
        LoadStoredSettings(app);
    };
}
