// Any argument list (the input split at zero bytes, each part a UTF-8 path)
// through the command-line parser; an accepted list must hold values in range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "cli/cli_options.h"

// The checks after parsing split by result: an Error must bring a message, any other result but
// Run ends the call, and only Run has its options tested. A broken rule calls abort, which the
// fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::wstring> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && args.size() < 64) {
        const size_t end = rest.find('\0');
        // For the last part find gives npos, so substr takes all that is left. The bytes "a", 0,
        // 0, "b" become "a", "" and "b", while a zero at the very end adds no empty argument
        // because the loop stops once rest is empty.
        args.push_back(Utf8ToWidePath(rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    CliOptions options;
    std::string error;
    const CliParse result = ParseCliArgs(args, options, error);
    if (result == CliParse::Error && error.empty()) std::abort();
    if (result != CliParse::Run) return 0;
    if (options.inputs.empty()) std::abort();
    if (options.params.tolerance < 0 || options.params.tolerance > 255) std::abort();
    if (options.featherRadius < 0 || options.featherRadius > 5) std::abort();
    if (options.grow < kGrowRange.minValue || options.grow > kGrowRange.maxValue) std::abort();
    const ExportOptions& e = options.exportOptions;
    if (e.padding < kTrimPaddingRange.minValue || e.padding > kTrimPaddingRange.maxValue) std::abort();
    if (e.padding != 0 && !e.trim) std::abort();
    if (options.jobs < 0 || options.jobs > 1024) std::abort();
    // One output file can hold the result of one input only, and it excludes an output folder.
    if (!options.outputFile.empty() && (options.inputs.size() != 1 || !options.outputDir.empty())) std::abort();
    // With automatic removal off, an accepted list must still ask for some other work.
    if (!options.autoRemove && options.wandClicks.empty() && !options.cleanFringe && !e.trim && !e.bleed &&
        !e.maskOnly)
        std::abort();
    return 0;
}
