// The system-specific pieces behind file_util.cpp's shared code.
#pragma once

#include <cstddef>
#include <string>

// The path a replace of target writes to: the file a symbolic link points to
// when that file exists, else target itself.
std::wstring ResolveWriteTarget(const std::wstring& target);
// True when something (file, folder, link, even a dangling one) has this name.
bool PathEntryExists(const std::wstring& path);
// Keeps a temporary path where RemoveTemporaryFilesInFlight finds it.
void RememberTemporaryPath(const std::wstring& path);
// The longest path a temporary name may make, in UTF-16 units; 0 for no limit.
size_t MaxTemporaryPathLength();
