// Wildcard inputs for the Windows console, whose shells hand "*.jpg" to the
// program as it was typed: the tool expands such an argument itself, as a
// Unix shell would have. Names are matched here, on their long form, so
// "*.jpg" does not also match "a.jpeg" through its short 8.3 name.
#pragma once

#include <string>
#include <vector>

// True when the argument holds '*' or '?'.
bool HasWildcard(const std::wstring& argument);

// '*' matches any run of characters (also none), '?' exactly one; everything
// else itself, ignoring case when ignoreCase is set (as Windows does; ASCII
// and Latin-1 on other systems).
bool WildcardMatches(const std::wstring& pattern, const std::wstring& name, bool ignoreCase);

// The files an argument names: without a wildcard, the argument exactly as
// given. With wildcards in its last part (after the last '/' or '\' or a
// drive's ':'), the regular files of that folder whose names match, sorted,
// each spelt as the folder part as given plus its name. Folders never match.
// An argument with wildcards in its folder part, or one that matches nothing,
// stays as given, so the file fails with a message of its own.
std::vector<std::wstring> ExpandWildcardArgument(const std::wstring& argument, bool ignoreCase);
