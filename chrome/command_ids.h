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
    CmdPasteImage = 121,
    CmdCopyResult = 122,
    CmdBackdropMenu = 123,   // the toolbar's backdrop button
    CmdBackdropCycle = 124,  // B
    CmdBackdropChecker = 125,
    CmdBackdropWhite = 126,
    CmdBackdropBlack = 127,
    CmdBackdropCustom = 128,  // asks for the colour
    CmdExportTrim = 129,
    CmdExportBleed = 130,
    CmdExportMask = 131,
    CmdLast = CmdExportMask,
    CmdLanguageFirst = 1000,  // + index into ListLanguages()
    CmdLanguageLast = 1063,
    CmdRecentFirst = 1100,    // + index into the recent-files list
    CmdRecentLast = 1109,
    CmdZoomPresetFirst = 1200,  // + index into kZoomPresets
    CmdZoomPresetLast = 1207,
    CmdPaddingFirst = 1300,  // + index into kPaddingPresets
    CmdPaddingLast = 1307,
};

// Percentages of the zoom menu, in menu order.
inline constexpr int kZoomPresets[] = {25, 50, 75, 100, 150, 200, 400, 800};
inline constexpr int kZoomPresetCount = int(sizeof(kZoomPresets) / sizeof(kZoomPresets[0]));
// The trim padding the export options menu offers, in pixels, in menu order.
inline constexpr int kPaddingPresets[] = {0, 1, 2, 4, 8, 16, 32, 64};
inline constexpr int kPaddingPresetCount = int(sizeof(kPaddingPresets) / sizeof(kPaddingPresets[0]));
