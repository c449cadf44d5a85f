// The settings file and what it keeps between runs: the recent-files list
// (section recent, keys recent0 to recent9, entry 0 the most recent), the
// language choice (section settings, key lang), the canvas backdrop (backdrop,
// backdropColor) and the export options (exportTrim, exportPadding,
// exportBleed, exportMask). The file is written only when one of them changes:
// after a successful open of a file (the recent keys), a language choice, a
// backdrop choice or an export option; never at start-up or exit. Writes go through WriteSettingsValue, so a new file is
// UTF-16, and a file found without a byte order mark is carried over into
// UTF-16 before the recent keys are written: paths outside the ANSI code page
// come back unchanged after a restart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/app_state.h"

inline constexpr size_t MaxRecentFiles = 10;

// "recent0" to "recent9".
std::wstring RecentKeyName(size_t index);

// Paths compared as the file system does: ordinal, ignoring letter case.
bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b);

// The list rule of a successful open: the first entry equal to path (ignoring
// case) is removed, path goes to the front with this open's letter case, and
// the list is cut to MaxRecentFiles. Further duplicates (a hand-edited file)
// stay where they are.
void PushRecentFile(std::vector<std::wstring>& list, const std::wstring& path);

// The non-empty values of recent0..recent9 in key order, so gaps close up and
// duplicates stay. A missing file reads as an empty list.
std::vector<std::wstring> ReadRecentList(const std::wstring& settingsPath);
// All ten keys: entry i, or the key deleted when the list is shorter. Failures are silent.
void WriteRecentList(const std::wstring& settingsPath, const std::vector<std::wstring>& list);

// The saved language code, "" when none is saved; read into 64 units like any
// short setting. Reading never creates the file.
std::wstring ReadLanguageChoice(const std::wstring& settingsPath);
// Keeps code for the next start. A failed write only means it is not remembered.
void WriteLanguageChoice(const std::wstring& settingsPath, const std::wstring& code);

// app.recentFiles from app.settingsPath; once at start-up.
void LoadRecentFiles(AppState& app);
// app.backdrop and app.exportOptions from app.settingsPath (ParseStoredSettings);
// once at start-up. A missing file leaves the defaults.
void LoadStoredSettings(AppState& app);
// The backdrop's keys, or the export options' keys, as they are in app now.
void WriteBackdropSettings(const AppState& app);
void WriteExportSettings(const AppState& app);
// After a successful open: PushRecentFile, then WriteRecentFiles.
void AddRecentFile(AppState& app, const std::wstring& path);
// app.recentFiles into app.settingsPath.
void WriteRecentFiles(const AppState& app);
