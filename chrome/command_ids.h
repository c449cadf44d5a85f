// The numbers of the shell's commands: what WM_COMMAND carries from the
// shortcuts, the application menu and the zoom menu, and what the panel's
// buttons, tool buttons and zoom link carry. Shared by the chrome that sends
// them and the shell's one dispatcher.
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
    CmdRevert = 116,
    CmdAutoRemove = 117,
    CmdRestoreDefaults = 118,
    CmdAppMenu = 119,   // the toolbar's menu button
    CmdZoomMenu = 120,  // the status line's zoom link
    CmdLast = CmdZoomMenu,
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
