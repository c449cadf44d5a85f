/*
 * Splits off the folder before looking for the extension, so a dot in a folder name cuts nothing.
 */
#include "engine/export_name.h"

std::wstring DefaultExportName(const std::wstring& path, bool maskOnly) {
    const size_t slash = path.find_last_of(L"\\/");
    const size_t baseStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring folder = path.substr(0, baseStart);
    std::wstring base = path.substr(baseStart);
    const size_t dot = base.rfind(L'.');
    // "a.b.jpg" keeps "a.b"; ".jpg" leaves an empty base.
    if (dot != std::wstring::npos) base.resize(dot);
    return folder + base + (maskOnly ? L"-mask.png" : L"-nobg.png");
}
