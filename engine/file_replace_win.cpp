// The engine stays free of <windows.h>; this is the one kernel call it needs.
#include <string>

extern "C" __declspec(dllimport) int __stdcall MoveFileExW(const wchar_t* existingName, const wchar_t* newName,
                                                            unsigned long flags);

namespace {
constexpr unsigned long kMoveFileReplaceExisting = 0x1;
constexpr unsigned long kMoveFileWriteThrough = 0x8;
}  // namespace

bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), kMoveFileReplaceExisting | kMoveFileWriteThrough) != 0;
}
