// The command line of quillfen-cli: its options, their parsing and the usage
// and help texts. Pure functions of the argument list, so tests drive them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/auto_removal.h"
#include "engine/setting_ranges.h"

struct CliOptions {
    RemovalParams params;              // the panel's defaults
    int32_t featherRadius = kFeatherRange.defaultValue;
    bool edgeAware = false;
    bool cleanFringe = false;
    bool autoRemove = true;            // false with --no-auto
    std::vector<std::pair<int32_t, int32_t>> wandClicks;  // in order, after the automatic removal
    std::wstring outputFile;           // -o, single input only
    std::wstring outputDir;            // --out-dir
    bool overwrite = false;
    int jobs = 0;                      // 0 = one per core, memory permitting
    std::vector<std::wstring> inputs;
};

enum class CliParse { Run, Help, Error };

// args excludes the program name. On Error, error holds a one-line reason.
CliParse ParseCliArgs(const std::vector<std::wstring>& args, CliOptions& options, std::string& error);

// The short synopsis printed with an argument error, and the full --help text.
std::string CliUsageText();
std::string CliHelpText();
