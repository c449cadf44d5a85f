/*
 * Keeps the layout and state of the controls around the canvas (toolbar buttons, tool buttons,
 * sliders and toggles) and turns mouse and keyboard input into actions. Constant tables give each
 * control its id and behaviour; the constructor copies them into the control arrays, and
 * LayoutPanel then adds rectangles and labels, which hit testing and focus drawing depend on. The
 * input methods share the focus, press, drag and hover ids, where 0 stands for none. Results leave
 * through Fire: a slider stores its new value first, while buttons, tools and toggles only report
 * their id and leave the change to the receiver.
 */
#include "chrome/side_panel.h"

#include <algorithm>
#include <cmath>

#include "i18n/string_table.h"

namespace {

// One row per button. IsEnabled later combines needs and changesDocument: the first ties the
// button to an image or undo state, the second shuts it off while the panel is busy.
struct ButtonSpec {
    PanelItemId id;
    CommandId command;
    const char* labelKey;  // null for the icon buttons
    ButtonNeeds needs;
    bool changesDocument;
};
// Row order matters: LayoutPanel and FocusOrder reach buttons through index constants such as
// kOpenIndex, so a row must sit at its constant's position. Rows before kAutoRemoveIndex are
// treated as the toolbar. A list shorter than kButtonCount would still compile and leave zeroed
// rows at the end.
constexpr ButtonSpec kButtonSpecs[kButtonCount] = {
    {PanelItemId::OpenButton, CmdOpen, "toolbar.open", ButtonNeeds::Nothing, true},
    {PanelItemId::ExportButton, CmdExport, "toolbar.export", ButtonNeeds::Image, true},
    {PanelItemId::CloseButton, CmdClose, "toolbar.close", ButtonNeeds::Image, true},
    {PanelItemId::RevertButton, CmdRevert, "toolbar.reset", ButtonNeeds::Image, true},
    {PanelItemId::UndoButton, CmdUndo, nullptr, ButtonNeeds::Undo, true},
    {PanelItemId::RedoButton, CmdRedo, nullptr, ButtonNeeds::Redo, true},
    {PanelItemId::BackdropButton, CmdBackdropMenu, nullptr, ButtonNeeds::Nothing, false},
    {PanelItemId::ThemeButton, CmdToggleTheme, nullptr, ButtonNeeds::Nothing, false},
    {PanelItemId::MenuButton, CmdAppMenu, nullptr, ButtonNeeds::Nothing, false},
    {PanelItemId::AutoRemoveButton, CmdAutoRemove, "panel.autoRemove", ButtonNeeds::Image, true},
    {PanelItemId::RestoreDefaultsButton, CmdRestoreDefaults, "panel.restoreDefaults", ButtonNeeds::Nothing, false},
};
// Indexed by tool position; the constructor pairs entry i with the id EraseTool + i, so this order
// must match the order of the tool ids.
constexpr CommandId kToolCommands[kToolCount] = {CmdToolErase, CmdToolRestore, CmdToolWand, CmdToolHand};

// The value is a pointer to a SidePanel member, so the number lives in the panel itself and the
// slider only refers to it. RestoreDefaultValues writes through the same pointer.
struct SliderSpec {
    PanelItemId id;
    const char* labelKey;
    SettingRange range;
    float SidePanel::*value;
};
constexpr SliderSpec kSliderSpecs[kSliderCount] = {
    {PanelItemId::SizeSlider, "panel.size", kBrushSizeRange, &SidePanel::sizeValue},
    {PanelItemId::HardnessSlider, "panel.hardness", kBrushHardnessRange, &SidePanel::hardnessValue},
    {PanelItemId::ToleranceSlider, "panel.tolerance", kToleranceRange, &SidePanel::toleranceValue},
    {PanelItemId::FeatherSlider, "panel.feather", kFeatherRange, &SidePanel::featherValue},
    {PanelItemId::GrowSlider, "panel.grow", kGrowRange, &SidePanel::growValue},
};

struct ToggleSpec {
    PanelItemId id;
    const char* labelKey;
    bool SidePanel::*flag;
};
constexpr ToggleSpec kToggleSpecs[kToggleCount] = {
    {PanelItemId::GradientToggle, "panel.gradient", &SidePanel::gradientAdapt},
    {PanelItemId::PerceptualToggle, "panel.perceptual", &SidePanel::perceptual},
    {PanelItemId::EdgeAwareToggle, "panel.guided", &SidePanel::edgeAware},
    {PanelItemId::CleanFringeToggle, "panel.decontam", &SidePanel::cleanFringe},
    {PanelItemId::CleanupToggle, "panel.cleanup", &SidePanel::cleanup},
    {PanelItemId::AutoToleranceToggle, "panel.autoTol", &SidePanel::autoTolerance},
    {PanelItemId::MultiColorToggle, "panel.multiBg", &SidePanel::multiColor},
};

}  // namespace

// Returns a string table key, not display text. A value outside the enumerators falls through to
// the eraser key, so the result is never null.
const char* ToolNameKey(ToolKind tool) {
    switch (tool) {
        case ToolKind::Erase: return "tool.eraser";
        case ToolKind::Restore: return "tool.restore";
        case ToolKind::Wand: return "tool.wand";
        case ToolKind::Hand: return "tool.hand";
    }
    return "tool.eraser";
}

// Splits the window into toolbar on top, status line at the bottom, and tool column, canvas and
// side panel between them. Neighbours compute a shared edge with the same expression, so rounding
// during scaling can't open a gap or an overlap between them.
ChromeRegions ChromeRegionsFor(int width, int height, unsigned dpi) {
    auto S = [dpi](int n) { return ScaleByDpi(dpi, n); };
    const int W = width;
    const int H = height;
    ChromeRegions r;
    r.toolbar = {0, 0, W, S(kToolbarHeight)};
    r.toolColumn = {0, S(kToolbarHeight), S(kToolColumnWidth), H - S(kStatusLineHeight)};
    r.sidePanel = {W - S(kSidePanelWidth), S(kToolbarHeight), W, H - S(kStatusLineHeight)};
    r.statusLine = {0, H - S(kStatusLineHeight), W, H};
    r.canvas = {S(kToolColumnWidth), S(kToolbarHeight), W - S(kSidePanelWidth), H - S(kStatusLineHeight)};
    return r;
}

// Fills in only what stays fixed for the panel's lifetime. The arrays are never reordered
// afterwards, so index i keeps matching row i of its table.
SidePanel::SidePanel() {
    for (int i = 0; i < kButtonCount; ++i) {
        buttons[i].id = ToInt(kButtonSpecs[i].id);
        buttons[i].command = kButtonSpecs[i].command;
        buttons[i].needs = kButtonSpecs[i].needs;
        buttons[i].changesDocument = kButtonSpecs[i].changesDocument;
    }
    for (int i = 0; i < kToolCount; ++i) {
        // Relies on the tool ids being consecutive from EraseTool; an id inserted between them
        // would give the later tools wrong ids.
        toolButtons[i].id = ToInt(PanelItemId::EraseTool) + i;
        toolButtons[i].command = kToolCommands[i];
        toolButtons[i].toolIndex = i;
    }
    for (int i = 0; i < kSliderCount; ++i) {
        sliders[i].id = ToInt(kSliderSpecs[i].id);
        sliders[i].minValue = float(kSliderSpecs[i].range.minValue);
        sliders[i].maxValue = float(kSliderSpecs[i].range.maxValue);
        sliders[i].value = kSliderSpecs[i].value;
    }
    for (int i = 0; i < kToggleCount; ++i) {
        toggles[i].id = ToInt(kToggleSpecs[i].id);
        toggles[i].flag = kToggleSpecs[i].flag;
    }
}

// Recomputes every rectangle from scratch, and also refreshes the label texts and the sliders'
// visibility. A change of size, dpi, language or tool therefore shows up only after another call.
void SidePanel::LayoutPanel(int width, int height, unsigned newDpi) {
    const int W = width;
    const int H = height;
    dpi = newDpi;
#ifdef _WIN32
    labelFont.Reset();
    smallFont.Reset();
    for (ScopedFont& font : smallerFonts) font.Reset();
#endif
    // Labels must be loaded before the toolbar is placed, because buttonWidth measures them. Icon
    // buttons have no key and get an empty label.
    for (int i = 0; i < kButtonCount; ++i)
        buttons[i].label = kButtonSpecs[i].labelKey ? StringTable::Lookup(kButtonSpecs[i].labelKey) : std::wstring();

    const ChromeRegions regions = ChromeRegionsFor(W, H, newDpi);

    // Toolbar: the left group from the left edge, theme and menu from the right.
    const int top = (S(kToolbarHeight) - S(kToolbarButtonHeight)) / 2;
    const int bottom = top + S(kToolbarButtonHeight);
    auto place = [&](int index, int left, int right) { buttons[index].rect = {left, top, right, bottom}; };
    // A label button is as wide as its design width, or wider where its text
    // needs it with the padding on both sides; the group then moves on.
    auto buttonWidth = [&](int index, int design) {
        int w = S(design);
        // With a scaled design width of 88, padding of 10 and text 80 wide, the button becomes
        // max(88, 80 + 20) = 100. Without a measuring callback the design width stands.
        if (measureLabel && !buttons[index].label.empty())
            w = std::max(w, measureLabel(buttons[index].label) + 2 * S(kToolbarTextPadding));
        return w;
    };
    int left = S(8);
    place(kOpenIndex, left, left + buttonWidth(kOpenIndex, 88));
    // Each button starts from the actual right edge of the one before it, so a label that grew
    // pushes the rest along. The wider gap of 14 after Revert sets undo and redo apart.
    left = buttons[kOpenIndex].rect.x1 + S(6);
    place(kExportIndex, left, left + buttonWidth(kExportIndex, 104));
    left = buttons[kExportIndex].rect.x1 + S(6);
    place(kCloseIndex, left, left + buttonWidth(kCloseIndex, 88));
    left = buttons[kCloseIndex].rect.x1 + S(6);
    place(kRevertIndex, left, left + buttonWidth(kRevertIndex, 88));
    left = buttons[kRevertIndex].rect.x1 + S(14);
    place(kUndoIndex, left, left + S(36));
    left = left + S(36) + S(4);
    place(kRedoIndex, left, left + S(36));
    place(kMenuIndex, W - S(36) - S(8), W - S(8));
    // Worked out from the right edge: before scaling, the menu spans W-44 to W-8, the theme button
    // W-84 to W-48 and the backdrop button W-124 to W-88, with gaps of 4 between them.
    left = W - S(4) - 2 * S(36) - S(8);
    place(kThemeIndex, left, left + S(36));
    left -= S(4) + S(36);
    place(kBackdropIndex, left, left + S(36));

    int toolTop = S(kToolbarHeight) + S(8);
    for (int i = 0; i < kToolCount; ++i) {
        if (i > 0) toolTop = toolTop + S(6) + S(58);
        toolButtons[i].rect = {S(6), toolTop, S(kToolColumnWidth) - S(6), toolTop + S(58)};
    }

    // Side panel column, top to bottom; only Restore defaults keeps to the bottom.
    const int x = W + S(12) - S(kSidePanelWidth);
    const int w = S(kSidePanelWidth) - S(24);
    int y = S(kToolbarHeight) + S(12);
    toolOptionsHeaderRect = {x, y, x + w, y + S(18)};
    y += S(24);
    sliders[kSizeIndex].rect = {x, y, x + w, y + S(46)};
    y += S(50);
    sliders[kHardnessIndex].rect = {x, y, x + w, y + S(46)};
    y = sliders[kHardnessIndex].rect.y1 + S(6);
    autoBackgroundHeaderRect = {x, y, x + w, y + S(18)};
    y += S(24);
    // Each row advances y by slightly more than its height: sliders are 46 high and step 50,
    // toggles are 22 high and step 24. The difference is the gap.
    for (int i : {int(kToleranceIndex), int(kFeatherIndex), int(kGrowIndex)}) {
        sliders[i].rect = {x, y, x + w, y + S(46)};
        y += S(50);
    }
    for (PanelToggle& t : toggles) {
        t.rect = {x, y, x + w, y + S(22)};
        y += S(24);
    }
    y += S(4);
    buttons[kAutoRemoveIndex].rect = {x, y, x + w, y + S(40)};
    buttons[kRestoreDefaultsIndex].rect = {x, H - S(38) - S(kStatusLineHeight), x + w,
                                           H - S(8) - S(kStatusLineHeight)};

    // The comparison works only while Erase and Restore are numbered before the other tools.
    // Hidden sliders keep their rectangles and their space, so the section below doesn't jump when
    // the tool changes; hit testing and focus check the visible flag instead.
    const bool brushTool = int(tool) <= int(ToolKind::Restore);
    sliders[kSizeIndex].visible = brushTool;
    sliders[kHardnessIndex].visible = brushTool;

    statusRect = {S(8), H + S(4) - S(kStatusLineHeight), W - S(8), H - S(4)};
    canvasRect = regions.canvas;

    for (int i = 0; i < kSliderCount; ++i) sliders[i].label = StringTable::Lookup(kSliderSpecs[i].labelKey);
    for (int i = 0; i < kToggleCount; ++i) toggles[i].label = StringTable::Lookup(kToggleSpecs[i].labelKey);
    toolOptionsTitle = StringTable::Lookup("panel.toolOptions");
    autoBackgroundTitle = StringTable::Lookup("panel.autoBackground");
}

// Busy is tested first and overrides the needs: Open needs nothing, yet it is disabled during
// work, while theme and menu stay usable.
bool SidePanel::IsEnabled(const PanelButton& button) const {
    if (busy && button.changesDocument) return false;
    switch (button.needs) {
        case ButtonNeeds::Nothing: return true;
        case ButtonNeeds::Image: return hasImage;
        case ButtonNeeds::Undo: return canUndo;
        case ButtonNeeds::Redo: return canRedo;
    }
    return true;
}

// The zoom link has no entry in the button array, so it is handled first. Sliders, toggles and
// unknown ids have no command and give 0.
int SidePanel::CommandFor(int id) const {
    if (id == ToInt(PanelItemId::ZoomLink)) return CmdZoomMenu;
    for (const PanelButton& b : buttons)
        if (b.id == id) return b.command;
    for (const ToolButton& t : toolButtons)
        if (t.id == id) return t.command;
    return 0;
}

// The value carries a slider's new position; other controls pass 0. With no handler set, the
// action is dropped.
void SidePanel::Fire(int id, float value) {
    if (onAction) onAction(id, value);
}

PanelButton* SidePanel::FindButton(int id) {
    for (PanelButton& b : buttons)
        if (b.id == id) return &b;
    return nullptr;
}

PanelSlider* SidePanel::FindSlider(int id) {
    for (PanelSlider& s : sliders)
        if (s.id == id) return &s;
    return nullptr;
}

const PanelToggle* SidePanel::FindToggle(int id) const {
    for (const PanelToggle& t : toggles)
        if (t.id == id) return &t;
    return nullptr;
}

// Built anew on each call, so it reflects the current enabled and visible state. The order is
// toolbar, tools, visible sliders, toggles, then the two panel buttons, which are kept out of the
// first loop because they sit below the toggles.
std::vector<int> SidePanel::FocusOrder() const {
    std::vector<int> order;
    for (int i = 0; i < kAutoRemoveIndex; ++i)
        if (IsEnabled(buttons[i])) order.push_back(buttons[i].id);
    for (const ToolButton& t : toolButtons) order.push_back(t.id);
    for (const PanelSlider& s : sliders)
        if (s.visible) order.push_back(s.id);
    for (const PanelToggle& t : toggles) order.push_back(t.id);
    for (int i : {int(kAutoRemoveIndex), int(kRestoreDefaultsIndex)})
        if (IsEnabled(buttons[i])) order.push_back(buttons[i].id);
    return order;
}

// Wraps at both ends: with an order of 5, 6, 7, moving forward from 7 gives 5 and back from 5
// gives 7. If the focused id is no longer in the order, or nothing had focus, it starts at the
// first or last item according to direction.
void SidePanel::MoveFocus(bool forward) {
    const std::vector<int> order = FocusOrder();
    if (order.empty()) {
        focusId = 0;
        return;
    }
    const auto at = std::find(order.begin(), order.end(), focusId);
    if (at == order.end()) {
        focusId = forward ? order.front() : order.back();
    } else if (forward) {
        focusId = at + 1 == order.end() ? order.front() : *(at + 1);
    } else {
        focusId = at == order.begin() ? order.back() : *(at - 1);
    }
}

bool SidePanel::ActivateFocused() {
    if (focusId == 0) return false;
    // An item that went away or was disabled since it took the focus does nothing.
    const std::vector<int> order = FocusOrder();
    if (std::find(order.begin(), order.end(), focusId) == order.end()) return false;
    // A slider has nothing to activate; it answers to StepFocusedSlider, and false tells the
    // caller that the key wasn't used.
    if (FindSlider(focusId)) return false;
    Fire(focusId, 0);
    return true;
}

// Reports the value even when the slider was already at its limit and didn't move. False means
// that no visible slider has the focus.
bool SidePanel::StepFocusedSlider(int steps) {
    PanelSlider* slider = FindSlider(focusId);
    if (!slider || !slider->visible) return false;
    StepSlider(*slider, steps);
    Fire(slider->id, ValueOf(*slider));
    return true;
}

// Gives an empty rectangle when nothing is focused or the focused slider is hidden, so there is no
// ring to draw.
PixelRect SidePanel::FocusRect() const {
    if (focusId == 0) return {};
    for (const PanelButton& b : buttons)
        if (b.id == focusId) return b.rect;
    for (const ToolButton& t : toolButtons)
        if (t.id == focusId) return t.rect;
    for (const PanelSlider& s : sliders)
        if (s.id == focusId) return s.visible ? s.rect : PixelRect{};
    for (const PanelToggle& t : toggles)
        if (t.id == focusId) return t.rect;
    return {};
}

int SidePanel::HitSlider(int x, int y) const {
    for (const PanelSlider& s : sliders)
        if (s.visible && ContainsPoint(s.rect, x, y)) return s.id;
    return 0;
}

// Inverse of SliderValueFromX, using the same inset of 2 at both ends; the two must agree or the
// knob would drift from the pointer. On a track 200 wide, a value of 25 in a range of 0 to 100
// lands 50 from its left end.
int SidePanel::SliderKnobX(const PanelSlider& slider) const {
    const int x0 = slider.rect.x0 + S(2);
    const int x1 = slider.rect.x1 - S(2);
    const float range = slider.maxValue - slider.minValue;
    float f = range > 0 ? (ValueOf(slider) - slider.minValue) / range : 0.0f;
    f = f > 0 ? std::min(f, 1.0f) : 0.0f;  // also maps a NaN to the left end
    return x0 + int(float(x1 - x0) * f);
}

void SidePanel::SliderValueFromX(PanelSlider& slider, int x) {
    const int x0 = slider.rect.x0 + S(2);
    const int x1 = slider.rect.x1 - S(2);
    // The width check avoids dividing by zero when the track has collapsed. Clamping then pins a
    // pointer dragged past either end to the minimum or maximum.
    double t = x1 > x0 ? double(x - x0) / double(x1 - x0) : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    // Every slider holds whole steps (pixels, tolerance levels, percents): the
    // label then shows exactly the value the brush and the removal use.
    const double steps = std::round(double(slider.maxValue - slider.minValue) * t);
    ValueOf(slider) = float(double(slider.minValue) + steps);
}

void SidePanel::StepSlider(PanelSlider& slider, int steps) {
    // Rounding before the step brings a fractional value back to whole numbers: 12.4 plus one step
    // gives 13, not 13.4. Negative steps move down.
    const float v = std::round(ValueOf(slider)) + float(steps);
    ValueOf(slider) = std::clamp(v, slider.minValue, slider.maxValue);
}

// Sliders act at once and start a drag; everything else is only remembered in pressedId and acts
// in PanelMouseUp. Returns whether the panel took the press; a disabled button doesn't take it.
bool SidePanel::PanelMouseDown(int x, int y) {
    focusId = 0;  // the ring is for the keyboard; the mouse takes over
    if (ContainsPoint(zoomLinkRect, x, y)) {
        pressedId = ToInt(PanelItemId::ZoomLink);
        return true;
    }
    if (int id = HitSlider(x, y)) {
        dragSliderId = id;
        // The lookup can't fail, because HitSlider took the id from the same array.
        PanelSlider& s = *FindSlider(id);
        SliderValueFromX(s, x);
        Fire(id, ValueOf(s));
        return true;
    }
    for (const PanelToggle& t : toggles)
        if (ContainsPoint(t.rect, x, y)) {
            pressedId = t.id;
            return true;
        }
    for (const PanelButton& b : buttons)
        if (IsEnabled(b) && ContainsPoint(b.rect, x, y)) {
            pressedId = b.id;
            return true;
        }
    for (const ToolButton& t : toolButtons)
        if (ContainsPoint(t.rect, x, y)) {
            pressedId = t.id;
            return true;
        }
    return false;
}

bool SidePanel::PanelMouseMove(int x, int y) {
    // During a drag only x counts, so the pointer may wander above or below the slider. Hover
    // state stays frozen until the drag ends.
    if (dragSliderId != 0) {
        PanelSlider& s = *FindSlider(dragSliderId);
        SliderValueFromX(s, x);
        Fire(s.id, ValueOf(s));
        return true;
    }
    int h = 0;
    // Toggles are tracked by array index rather than id, with -1 for none because 0 is a valid
    // index. At most one of h and ti is set.
    int ti = -1;
    if (int id = HitSlider(x, y)) {
        h = id;
    } else if (ContainsPoint(zoomLinkRect, x, y)) {
        h = ToInt(PanelItemId::ZoomLink);
    } else {
        for (int i = 0; i < kToggleCount && ti < 0; ++i)
            if (ContainsPoint(toggles[i].rect, x, y)) ti = i;
        if (ti < 0) {
            for (const PanelButton& b : buttons)
                if (IsEnabled(b) && ContainsPoint(b.rect, x, y)) h = b.id;
            if (h == 0)
                for (const ToolButton& t : toolButtons)
                    if (ContainsPoint(t.rect, x, y)) h = t.id;
        }
    }
    // True only when the hovered item differs from last time, so the caller can skip needless
    // repaints.
    const bool changed = h != hoverId || ti != hoverToggle;
    hoverId = h;
    hoverToggle = ti;
    return changed;
}

bool SidePanel::PanelMouseUp(int x, int y) {
    // Nothing is fired here, since the press and each move have already reported the slider's
    // value.
    if (dragSliderId != 0) {
        dragSliderId = 0;
        return true;
    }
    // The press is cleared before any Fire, so a handler that leads back into mouse input doesn't
    // find a stale one.
    const int p = pressedId;
    pressedId = 0;
    if (p == 0) return false;
    if (p == ToInt(PanelItemId::ZoomLink)) {
        if (ContainsPoint(zoomLinkRect, x, y)) Fire(p, 0);
        return true;
    }
    if (FindToggle(p)) {
        Fire(p, 0);
        return true;
    }
    if (const PanelButton* b = FindButton(p)) {
        // Enabled state is checked again because it may have changed since the press. Releasing
        // outside the button cancels the action, yet the event still counts as handled.
        if (IsEnabled(*b) && ContainsPoint(b->rect, x, y)) Fire(p, 0);
        return true;
    }
    for (const ToolButton& t : toolButtons)
        if (t.id == p && ContainsPoint(t.rect, x, y)) Fire(p, 0);
    return true;
}

bool SidePanel::PanelMouseLeave() {
    const bool was = hoverId != 0;
    hoverId = 0;
    hoverToggle = -1;
    return was;
}

// Abandons a press or drag without firing. A slider keeps the value it had reached; it isn't put
// back.
void SidePanel::PanelCancelMode() {
    pressedId = 0;
    dragSliderId = 0;
}

// Slider defaults come from the table, but toggle defaults are written out here, so a new toggle
// needs its own line. Only cleanup starts on. Values are set silently, without Fire, and the
// selected tool is left alone.
void SidePanel::RestoreDefaultValues() {
    for (const SliderSpec& spec : kSliderSpecs) this->*spec.value = float(spec.range.defaultValue);
    gradientAdapt = false;
    perceptual = false;
    edgeAware = false;
    cleanFringe = false;
    cleanup = true;
    autoTolerance = false;
    multiColor = false;
}
