// The command line of quillfen-cli: its options, their parsing and the usage
// and help texts. Pure functions of the argument list, so tests drive them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/auto_removal.h"
#include "engine/export_options.h"
#include "engine/setting_ranges.h"

struct CliOptions {
    RemovalParams params;              // the panel's defaults
    int32_t featherRadius = kFeatherRange.defaultValue;
    int32_t grow = kGrowRange.defaultValue;
    bool edgeAware = false;
    bool cleanFringe = false;
    ExportOptions exportOptions;       // --trim, --padding, --bleed, --mask
    bool timings = false;              // a line of stage times per file
    bool autoRemove = true;            // false with --no-auto
    std::vector<std::pair<int32_t, int32_t>> wandClicks;  // in order, after the automatic removal
    std::wstring outputFile;           // -o, single input only
    std::wstring outputDir;            // --out-dir
    bool overwrite = false;
    int jobs = 0;                      // 0 = one per core, memory permitting
    std::vector<std::wstring> inputs;
};

enum class CliParse { Run, Help, Error };

// The inputs one INPUT argument stands for (a wildcard pattern: the files it
// matches, see wildcards.h).
using InputExpander = std::function<std::vector<std::wstring>(const std::wstring& argument)>;

// args excludes the program name. On Error, error holds a one-line reason.
// Without expand every INPUT is taken as given; with it, the checks on the
// inputs (-o with a single input) see the expanded list.
CliParse ParseCliArgs(const std::vector<std::wstring>& args, CliOptions& options, std::string& error,
                      const InputExpander& expand = {});

// The short synopsis printed with an argument error, and the full --help text.
std::string CliUsageText();
std::string CliHelpText();
