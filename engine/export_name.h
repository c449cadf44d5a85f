// The output name proposed for an export: the source path with its extension
// replaced by "-nobg.png", or by "-mask.png" for an export of the alpha alone,
// so a mask never takes the cut-out's name. Shared by the Export dialog and the
// command-line tool.
#pragma once

#include <string>

// Folder kept as written (split at the last '\' or '/'); the base name is cut
// before its last '.', if any; then "-nobg.png" (or "-mask.png") is appended.
std::wstring DefaultExportName(const std::wstring& path, bool maskOnly = false);
