// The output name proposed for an export: the source path with its extension
// replaced by "-nobg.png". Shared by the Export dialog and the command-line tool.
#pragma once

#include <string>

// Folder kept as written (split at the last '\' or '/'); the base name is cut
// before its last '.', if any; then "-nobg.png" is appended.
std::wstring DefaultExportName(const std::wstring& path);
