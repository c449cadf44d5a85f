/*
 * Turns the shell's state into the status line's text and, separately, the part of it that acts as
 * the zoom link. The link is not stored as a position: it is found again by searching the finished
 * line, so both strings must be built from the same label and number.
 */
#include "chrome/status_line.h"

#include <cstdio>

#include "chrome/side_panel.h"
#include "i18n/string_table.h"

std::wstring WholeNumberText(double value, const char* suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f%s", value, suffix);
    // Widens byte by byte, which is right for digits and an ASCII suffix. Halves go to even: 56.5
    // gives "56", 57.5 gives "58".
    return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

StatusLineText BuildStatusText(const StatusInputs& in) {
    using StringTable::Lookup;
    StatusLineText out;
    if (!in.hasImage) {
        // Returning here leaves zoomLinkText empty, so FindZoomLink reports no link.
        out.statusText = in.notice.empty() ? Lookup("status.noImage") : in.notice;
        return out;
    }
    const std::wstring zoomv = WholeNumberText(double(in.zoom) * 100.0);
    const std::wstring zoomLabel = Lookup("status.zoom");
    out.statusText = StringTable::Format("status.format", {
                                                              {L"w", std::to_wstring(in.width)},
                                                              {L"h", std::to_wstring(in.height)},
                                                              {L"zoom", zoomLabel},
                                                              {L"zoomv", zoomv},
                                                              {L"tool", Lookup(ToolNameKey(in.tool))},
                                                              {L"size", WholeNumberText(in.sizeValue)},
                                                              {L"undo", Lookup("status.undo")},
                                                              {L"undov", std::to_wstring(in.historyBytes / 1024)},
                                                          });
    // A zoom of 0.25 gives the label followed by " 25%". The translated format has to contain
    // exactly this spelling, or the search finds no link.
    out.zoomLinkText = zoomLabel + L" " + zoomv + L"%";
    if (in.hasPreview) out.statusText = Lookup("status.preview") + L"  |  " + out.statusText;
    // Added last so that it comes first: notice, preview, then the regular line.
    if (!in.notice.empty()) out.statusText = in.notice + L"  |  " + out.statusText;
    return out;
}

void SetStatusText(SidePanel& panel, const StatusInputs& in) {
    StatusLineText t = BuildStatusText(in);
    panel.statusText = std::move(t.statusText);
    panel.zoomLinkText = std::move(t.zoomLinkText);
}

size_t FindZoomLink(const std::wstring& statusText, const std::wstring& zoomLinkText) {
    // Searching for an empty string would succeed at position 0, so it is ruled out first.
    if (zoomLinkText.empty()) return std::wstring::npos;
    return statusText.find(zoomLinkText);
}
