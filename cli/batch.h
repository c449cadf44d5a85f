// Batch removal for quillfen-cli: output names, the checks that protect
// inputs and existing files, the per-image pipeline, and the parallel run
// with progress lines and a summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_options.h"

struct BatchJob {
    std::wstring input;
    std::wstring output;
    std::string refusal;  // non-empty: the job fails with this message before any work
};

// The output path of each input (-o, --out-dir or beside the input), and the
// refusals: an output that is an input, that another job also writes, or that
// exists without --overwrite.
std::vector<BatchJob> PlanBatch(const CliOptions& options);

// Seconds spent in each stage of ProcessImage.
struct StageTimes {
    double load = 0;       // read, check and decode
    double removal = 0;    // the automatic removal and the wand clicks, applied to alpha
    double exporting = 0;  // fringe cleaning and the export options
    double save = 0;       // encode, write, flush to disk and replace
};

// The window's pipeline for one file: load (with the colour description),
// automatic removal and the wand clicks (each grown or shrunk, feathered or
// refined and applied to alpha), fringe cleaning, the export options (trim,
// bleed, mask), safe PNG save with the input's colour description (a mask
// gets none: it is no colour data). Never throws; false with a short English
// message on failure. times, when given, receives the stages' durations.
bool ProcessImage(const std::wstring& input, const std::wstring& output, const CliOptions& options,
                  std::string& error, StageTimes* times = nullptr);

// The whole command: parses args (without the program name), runs the batch
// and returns the exit status. Text goes through the two writers (UTF-8);
// errorOut is called under a lock, one whole line at a time.
int RunCli(const std::vector<std::wstring>& args, const std::function<void(const std::string&)>& standardOut,
           const std::function<void(const std::string&)>& errorOut);

// A UTF-16 path for the file system: native on Windows, its UTF-8 bytes elsewhere.
std::filesystem::path NativePath(const std::wstring& path);

// SIGINT and SIGTERM remove the temporary files being written, then end the
// process as the signal would have.
void RemoveTemporariesOnStopSignals();

// Installed physical memory in bytes, or 0 when unknown.
uint64_t PhysicalMemoryBytes();
