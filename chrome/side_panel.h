// The chrome's model: every button, tool button, heading, slider and toggle of the
// toolbar, tool column, side panel and status line, the parameter values they edit,
// their pixel geometry for a client size and DPI, and the mouse logic that turns
// presses, moves and releases into onAction(id, value). Buttons, tool buttons and
// the zoom link carry the command they stand for; sliders and toggles are
// settings. Layout and input are plain logic that runs anywhere; painting
// (chrome/panel_paint.h) and the window glue, the tooltip included, are
// Windows-only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chrome/command_ids.h"
#include "chrome/theme.h"
#include "chrome/tool_kind.h"
#include "engine/pixel_rect.h"
#include "engine/setting_ranges.h"

#ifdef _WIN32
#include "win/gdi.h"
#endif

// What onAction receives and what hoverId / pressedId / dragSliderId hold.
enum class PanelItemId : int {
    None = 0,
    OpenButton = 1,
    ExportButton = 2,
    CloseButton = 3,
    UndoButton = 4,
    RedoButton = 5,
    ThemeButton = 6,
    MenuButton = 7,
    EraseTool = 8,
    RestoreTool = 9,
    WandTool = 10,
    HandTool = 11,
    SizeSlider = 12,
    HardnessSlider = 13,
    ToleranceSlider = 14,
    FeatherSlider = 15,
    GradientToggle = 16,
    AutoRemoveButton = 17,
    PerceptualToggle = 18,
    EdgeAwareToggle = 19,
    CleanFringeToggle = 20,
    CleanupToggle = 21,
    AutoToleranceToggle = 22,
    MultiColorToggle = 23,
    RevertButton = 24,
    RestoreDefaultsButton = 25,
    ZoomLink = 28,
    GrowSlider = 29,
    BackdropButton = 30,
};
constexpr int ToInt(PanelItemId id) { return int(id); }

// The four regions around the canvas, in 96-dpi units; layout and painting
// both take them from here.
inline constexpr int kToolbarHeight = 44;
inline constexpr int kToolColumnWidth = 64;
inline constexpr int kSidePanelWidth = 244;
inline constexpr int kStatusLineHeight = 28;
inline constexpr int kToolbarButtonHeight = 28;  // the buttons in the toolbar
inline constexpr int kToolbarTextPadding = 12;   // at least this much room each side of a toolbar label

struct ChromeRegions {
    PixelRect toolbar;
    PixelRect toolColumn;  // between the toolbar and the status line
    PixelRect sidePanel;   // likewise
    PixelRect statusLine;
    PixelRect canvas;      // what the four leave
};
ChromeRegions ChromeRegionsFor(int width, int height, unsigned dpi);

class SidePanel;

// What a button needs to be live.
enum class ButtonNeeds { Nothing, Image, Undo, Redo };

struct PanelButton {
    PixelRect rect;
    int id = 0;
    int command = 0;     // the command a click runs
    std::wstring label;  // empty for the four icon buttons
    ButtonNeeds needs = ButtonNeeds::Nothing;
    bool changesDocument = false;  // disabled while the shell is busy with the document
};

struct ToolButton {
    PixelRect rect;
    int id = 0;
    int command = 0;
    int toolIndex = 0;
};

struct PanelSlider {
    PixelRect rect;
    int id = 0;
    std::wstring label;
    float minValue = 0;
    float maxValue = 1;
    float SidePanel::*value = nullptr;  // the panel field that dragging writes
    bool visible = true;
};

struct PanelToggle {
    PixelRect rect;
    int id = 0;
    bool SidePanel::*flag = nullptr;  // read by the panel, flipped by the shell
    std::wstring label;
};

// Record indices, in the order hit testing walks them.
enum PanelButtonIndex : int {
    kOpenIndex, kExportIndex, kCloseIndex, kRevertIndex, kUndoIndex, kRedoIndex,
    kBackdropIndex, kThemeIndex, kMenuIndex, kAutoRemoveIndex, kRestoreDefaultsIndex, kButtonCount
};
enum PanelSliderIndex : int {
    kSizeIndex, kHardnessIndex, kToleranceIndex, kFeatherIndex, kGrowIndex, kSliderCount
};
constexpr int kToolCount = 4;
constexpr int kToggleCount = 7;

class SidePanel {
public:
    SidePanel();
    SidePanel(const SidePanel&) = delete;
    SidePanel& operator=(const SidePanel&) = delete;

    std::function<void(int id, float value)> onAction;
    // The width of a toolbar label as painted in the label font at the layout's
    // DPI, so the buttons grow to fit their text; unset keeps the fixed widths.
    std::function<int(const std::wstring& text)> measureLabel;

    // The start-up defaults, also what Restore defaults puts back.
    float sizeValue = float(kBrushSizeRange.defaultValue);
    float hardnessValue = float(kBrushHardnessRange.defaultValue);
    float toleranceValue = float(kToleranceRange.defaultValue);
    float featherValue = float(kFeatherRange.defaultValue);
    float growValue = float(kGrowRange.defaultValue);
    bool gradientAdapt = false;
    bool perceptual = false;
    bool edgeAware = false;
    bool cleanFringe = false;
    bool cleanup = true;
    bool autoTolerance = false;
    bool multiColor = false;

    bool canUndo = false;
    bool canRedo = false;
    bool hasImage = false;
    bool busy = false;  // an open or export is under way
    // What the backdrop button shows: the checkerboard, or this plain 0xRRGGBB.
    bool backdropChecker = true;
    uint32_t backdropColour = 0;

    std::wstring statusText;
    std::wstring zoomLinkText;

    ThemePalette palette = LightPalette();
    ToolKind tool = ToolKind::Erase;
    unsigned dpi = 96;
    PixelRect canvasRect;

    std::array<PanelButton, kButtonCount> buttons;
    std::array<ToolButton, kToolCount> toolButtons;
    std::array<PanelSlider, kSliderCount> sliders;
    std::array<PanelToggle, kToggleCount> toggles;

    PixelRect statusRect;
    PixelRect zoomLinkRect;  // as last painted; empty when the status line has no link
    PixelRect toolOptionsHeaderRect;
    PixelRect autoBackgroundHeaderRect;
    std::wstring toolOptionsTitle;
    std::wstring autoBackgroundTitle;

    int hoverId = 0;
    int pressedId = 0;
    int dragSliderId = 0;
    int hoverToggle = -1;
    // The item the keyboard works on (Tab, Shift+Tab), shown with a ring; 0 for
    // none. A mouse press or the canvas taking the keys clears it.
    int focusId = 0;

#ifdef _WIN32
    // Made by the first paint after a layout, at the layout's DPI.
    ScopedFont labelFont;
    ScopedFont smallFont;
    // Steps below the small font (10, 9 and 8 units) for tool and toggle labels
    // that do not fit otherwise; made when first needed after a layout.
    std::array<ScopedFont, 3> smallerFonts;
    // The Hand tool's icon (made and kept by its owner); none draws the button bare.
    HICON (*handIcon)() = nullptr;
#endif

    // Geometry and texts for a client area of width x height at dpi.
    void LayoutPanel(int width, int height, unsigned dpi);

    // Live from hasImage, canUndo, canRedo and busy as they are now; painting
    // and hit testing both ask here.
    bool IsEnabled(const PanelButton& button) const;
    // The command of a button, tool button or the zoom link; 0 for a slider, a
    // toggle or an unknown id.
    int CommandFor(int id) const;

    bool PanelMouseDown(int x, int y);
    bool PanelMouseMove(int x, int y);
    bool PanelMouseUp(int x, int y);
    // Clears the hover; true when something was hovered.
    bool PanelMouseLeave();
    // Another window took the mouse: forget a press or a drag without acting on it.
    void PanelCancelMode();

    // The items Tab visits, in order: the toolbar from the left, the tools,
    // the visible sliders, the toggles, Auto Remove and Restore defaults;
    // disabled buttons are passed over.
    std::vector<int> FocusOrder() const;
    // Tab (forward) or Shift+Tab: the next item, wrapping around; from none the
    // first or the last.
    void MoveFocus(bool forward);
    // Space or Enter: the focused button, tool button or toggle acts as a click
    // would. False when nothing that acts has the focus.
    bool ActivateFocused();
    // An arrow or page key on a focused slider: steps whole values and reports
    // the new one as a drag would. False when no slider has the focus.
    bool StepFocusedSlider(int steps);
    // The rectangle the focus ring goes round; empty for none.
    PixelRect FocusRect() const;

    int HitSlider(int x, int y) const;
    // The knob's centre for the slider's current value, clamped to the track.
    int SliderKnobX(const PanelSlider& slider) const;
    // The whole value nearest the position: a drag or click snaps to a step.
    void SliderValueFromX(PanelSlider& slider, int x);
    // Moves the value by whole steps (the arrow keys: 1, Page Up / Down: 10), kept in range.
    void StepSlider(PanelSlider& slider, int steps);

    float& ValueOf(const PanelSlider& slider) { return this->*slider.value; }
    float ValueOf(const PanelSlider& slider) const { return this->*slider.value; }
    bool FlagOf(const PanelToggle& toggle) const { return this->*toggle.flag; }

    PanelButton* FindButton(int id);
    PanelSlider* FindSlider(int id);
    const PanelToggle* FindToggle(int id) const;
    bool WantsHandCursor() const { return hoverId == ToInt(PanelItemId::ZoomLink); }
    // The string key of the tooltip the hovered item shows, or null: the Wand
    // tool's help, and Auto Remove's with its shortcut.
    const char* TooltipKey() const {
        if (hoverId == ToInt(PanelItemId::WandTool)) return "tooltip.wand";
        if (hoverId == ToInt(PanelItemId::AutoRemoveButton)) return "tooltip.autoRemove";
        if (hoverId == ToInt(PanelItemId::GrowSlider)) return "tooltip.grow";
        if (hoverId == ToInt(PanelItemId::BackdropButton)) return "tooltip.backdrop";
        return nullptr;
    }
    // What the current tool does, shown where the brush sliders are when it
    // has none (Wand, Hand); null for the brushes.
    const char* ToolHintKey() const {
        if (tool == ToolKind::Wand) return "panel.wandHint";
        if (tool == ToolKind::Hand) return "panel.handHint";
        return nullptr;
    }

    // Puts back the initial five values and seven flags.
    void RestoreDefaultValues();

    int S(int n) const { return ScaleByDpi(dpi, n); }

private:
    void Fire(int id, float value);
};

// The string key of a tool's name (tool.eraser, ...), for labels and the status line.
const char* ToolNameKey(ToolKind tool);

#ifdef _WIN32
// Lays the panel out for the main window's client size and DPI (the canvas
// window stays where it is).
void LayoutPanelFor(SidePanel& panel, HWND mainWindow);
// LayoutPanelFor, then the canvas window (when there is one) moved to
// canvasRect and the main window invalidated.
void Relayout(SidePanel& panel, HWND mainWindow, HWND canvasWindow);

// The two fonts at the panel's DPI, made when missing.
void EnsurePanelFonts(SidePanel& panel);
// The small font (step 0) or one of the steps below it (1 to 3), made when missing.
HFONT SmallFontStep(SidePanel& panel, int step);
// Sets measureLabel to measure in the panel's label font on the screen.
void InstallLabelMeasure(SidePanel& panel);

// The main window's mouse messages as the panel needs them: WM_MOUSEMOVE (with leave
// tracking), WM_LBUTTONDOWN / UP (capture while a slider is dragged), WM_MOUSELEAVE,
// WM_CANCELMODE and WM_SETCURSOR (the hand over the zoom link). The Wand tooltip
// follows the hover they change. Returns true and sets result when the message was
// handled; false means DefWindowProcW.
bool HandlePanelMouseMessage(SidePanel& panel, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             bool& mouseTracking, LRESULT& result);
// The mouse left the chrome for the canvas or another window: PanelMouseLeave,
// and the tooltip hidden. True when something was hovered.
bool LeavePanel(SidePanel& panel);
#endif
