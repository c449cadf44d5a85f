// The numbers WM_COMMAND carries to the main window: shortcuts, the
// application menu and the zoom menu. Shared by the menus that send them and
// the shell that dispatches them.
#pragma once

enum CommandId : int {
    CmdOpen = 101,
    CmdExport = 102,
    CmdBrushSmaller = 103,
    CmdBrushLarger = 104,
    CmdZoomFit = 105,
    CmdZoomActual = 106,
    CmdUndo = 107,
    CmdRedo = 108,
    CmdToolErase = 109,
    CmdToolRestore = 110,
    CmdToolWand = 111,
    CmdToolHand = 112,
    CmdToggleTheme = 113,
    CmdAbout = 114,
    CmdClose = 115,
    CmdLanguageFirst = 1000,  // + index into ListLanguages()
    CmdLanguageLast = 1063,
    CmdRecentFirst = 1100,    // + index into the recent-files list
    CmdRecentLast = 1109,
    CmdZoomPresetFirst = 1200,  // + index into kZoomPresets
    CmdZoomPresetLast = 1207,
};

// Percentages of the zoom menu, in menu order.
inline constexpr int kZoomPresets[] = {25, 50, 75, 100, 150, 200, 400, 800};
inline constexpr int kZoomPresetCount = int(sizeof(kZoomPresets) / sizeof(kZoomPresets[0]));
