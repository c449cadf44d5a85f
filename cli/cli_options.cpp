/*
 * Turns the argument list into a CliOptions in one pass from left to right, then checks the
 * combinations that can be judged only when everything has been read. An option with a value
 * consumes the argument after it, and the first problem ends the parse with a message. A repeated
 * value option replaces the earlier value, except --wand, whose clicks add up in order. The
 * setting ranges that limit the numbers also supply the limits and defaults in the help text, so
 * the two agree.
 */
#include "cli/cli_options.h"

#include <limits>

#include "base/utf8.h"
#include "engine/image.h"
#include "engine/setting_ranges.h"

namespace {

// Whole-string decimal integer with an optional minus sign, within [lo, hi].
bool ParseInt(const std::wstring& s, int64_t lo, int64_t hi, int64_t& value) {
    if (s.empty()) return false;
    // Only a minus sign is skipped, so "+5" and " 5" fail at the digit test. A lone "-" has no
    // digits left and fails on the next line.
    size_t i = s[0] == L'-' ? 1 : 0;
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9') return false;
        v = v * 10 + (s[i] - L'0');
        // Tested after each digit, so the value never comes near overflow: at most 2^40, about 1.1
        // trillion, is multiplied by ten in the next round. Limits passed in must lie within that
        // bound. Leading zeros do no harm, and "007" gives 7.
        if (v > int64_t(1) << 40) return false;
    }
    if (s[0] == L'-') v = -v;
    if (v < lo || v > hi) return false;
    // Written only on success; after a failure the caller's variable is unchanged.
    value = v;
    return true;
}

std::string RangeText(const SettingRange& range) {
    return std::to_string(range.minValue) + " to " + std::to_string(range.maxValue);
}

// Splits at the first comma and needs a whole number on both sides: "12,34" gives 12 and 34. "5,"
// fails on its empty second half, and "1,2,3" fails because "2,3" is not a number.
bool ParseClick(const std::wstring& s, std::pair<int32_t, int32_t>& click) {
    const size_t comma = s.find(L',');
    if (comma == std::wstring::npos) return false;
    int64_t x, y;
    // The full 32-bit range makes the casts below lossless. Negative coordinates pass, as the
    // image size is not known at this point.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (!ParseInt(s.substr(0, comma), lo, hi, x) || !ParseInt(s.substr(comma + 1), lo, hi, y)) return false;
    click = {int32_t(x), int32_t(y)};
    return true;
}

}  // namespace

CliParse ParseCliArgs(const std::vector<std::wstring>& args, CliOptions& options, std::string& error,
                      const InputExpander& expand) {
    // Starts from the defaults, so nothing is left over when the caller passes a structure that
    // was used before.
    options = CliOptions{};
    bool optionsEnded = false;
    bool paddingGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        // The length test makes an empty argument and a lone "-" inputs rather than options. After
        // "--" even a name such as "-a.png" is one.
        if (optionsEnded || a.size() < 2 || a[0] != L'-') {
            if (expand) {
                // The returned list lives until the loop ends, so its strings can be moved out. A
                // pattern may yield any number of inputs, including none; the checks after the
                // loop see the result.
                for (std::wstring& input : expand(a)) options.inputs.push_back(std::move(input));
            } else {
                options.inputs.push_back(a);
            }
            continue;
        }
        const std::string name = WideToUtf8Path(a);
        // Takes the next argument whatever it looks like, so "--grow -3" works and "-o --mask"
        // names a file "--mask". Advancing the index keeps the outer loop from reading the value
        // again as an option or an input.
        auto value = [&](std::wstring& out) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::wstring v;
        int64_t n = 0;
        if (a == L"--") {
            optionsEnded = true;
        } else if (a == L"--help") {
            // Returns at once, so help needs no input and skips the final checks. An error in an
            // earlier argument has already been returned by then.
            return CliParse::Help;
        } else if (a == L"--tolerance") {
            if (!value(v)) return CliParse::Error;
            if (!ParseInt(v, kToleranceRange.minValue, kToleranceRange.maxValue, n)) {
                error = "--tolerance takes a whole number from " + RangeText(kToleranceRange);
                return CliParse::Error;
            }
            options.params.tolerance = int32_t(n);
        } else if (a == L"--feather") {
            if (!value(v)) return CliParse::Error;
            if (!ParseInt(v, kFeatherRange.minValue, kFeatherRange.maxValue, n)) {
                error = "--feather takes a whole number from " + RangeText(kFeatherRange);
                return CliParse::Error;
            }
            options.featherRadius = int32_t(n);
        } else if (a == L"--grow") {
            if (!value(v)) return CliParse::Error;
            if (!ParseInt(v, kGrowRange.minValue, kGrowRange.maxValue, n)) {
                error = "--grow takes a whole number from " + RangeText(kGrowRange);
                return CliParse::Error;
            }
            options.grow = int32_t(n);
        } else if (a == L"--padding") {
            if (!value(v)) return CliParse::Error;
            if (!ParseInt(v, kTrimPaddingRange.minValue, kTrimPaddingRange.maxValue, n)) {
                error = "--padding takes a whole number from " + RangeText(kTrimPaddingRange);
                return CliParse::Error;
            }
            options.exportOptions.padding = int32_t(n);
            // Remembered separately, because a given padding equal to the default could not be
            // told from one that was not given.
            paddingGiven = true;
        } else if (a == L"--jobs") {
            if (!value(v)) return CliParse::Error;
            // Starts at 1 because 0 in the options stands for the automatic choice.
            if (!ParseInt(v, 1, 1024, n)) {
                error = "--jobs takes a whole number from 1 to 1024";
                return CliParse::Error;
            }
            options.jobs = int(n);
        } else if (a == L"--wand") {
            if (!value(v)) return CliParse::Error;
            std::pair<int32_t, int32_t> click;
            if (!ParseClick(v, click)) {
                error = "--wand takes pixel coordinates as X,Y";
                return CliParse::Error;
            }
            options.wandClicks.push_back(click);
        } else if (a == L"-o") {
            if (!value(options.outputFile)) return CliParse::Error;
            // An empty name has to be refused here: the checks below and PlanBatch read an empty
            // string as "-o was not given". The same holds for --out-dir.
            if (options.outputFile.empty()) {
                error = "-o needs a file name";
                return CliParse::Error;
            }
        } else if (a == L"--out-dir") {
            if (!value(options.outputDir)) return CliParse::Error;
            if (options.outputDir.empty()) {
                error = "--out-dir needs a folder name";
                return CliParse::Error;
            }
        } else if (a == L"--gradient") {
            options.params.gradientAdapt = true;
        } else if (a == L"--perceptual") {
            options.params.perceptual = true;
        } else if (a == L"--edge-aware") {
            options.edgeAware = true;
        } else if (a == L"--no-cleanup") {
            options.params.cleanup = false;
        } else if (a == L"--auto-tolerance") {
            options.params.autoTolerance = true;
        } else if (a == L"--multi-color") {
            // The count also steers the memory estimate of the batch, which treats 2 or more as a
            // comparison in OKLab.
            options.params.colorCount = 3;
        } else if (a == L"--clean-fringe") {
            options.cleanFringe = true;
        } else if (a == L"--trim") {
            options.exportOptions.trim = true;
        } else if (a == L"--bleed") {
            options.exportOptions.bleed = true;
        } else if (a == L"--mask") {
            options.exportOptions.maskOnly = true;
        } else if (a == L"--timings") {
            options.timings = true;
        } else if (a == L"--no-auto") {
            options.autoRemove = false;
        } else if (a == L"--overwrite") {
            options.overwrite = true;
        } else {
            error = "unknown option " + name;
            return CliParse::Error;
        }
    }
    // Checked after the loop since inputs may stand anywhere between the options. It also catches
    // patterns that expanded to nothing.
    if (options.inputs.empty()) {
        error = "no input files";
        return CliParse::Error;
    }
    // Waits for the end of the list so that "--padding 4 --trim" and "--trim --padding 4" are
    // equally valid.
    if (paddingGiven && !options.exportOptions.trim) {
        error = "--padding is the margin of --trim and needs it";
        return CliParse::Error;
    }
    if (!options.outputFile.empty() && !options.outputDir.empty()) {
        error = "-o and --out-dir cannot be used together";
        return CliParse::Error;
    }
    // Counts the inputs after expansion: "-o out.png *.jpg" passes when the pattern gives one file
    // and is refused when it gives two.
    if (!options.outputFile.empty() && options.inputs.size() > 1) {
        error = "-o names the output of a single input; use --out-dir for several";
        return CliParse::Error;
    }
    // Without the automatic removal a wand click, fringe cleaning or an
    // export option (on an image cut out already) is left to do.
    const ExportOptions& e = options.exportOptions;
    // Feathering, growing and the other removal settings do not count as work, because they only
    // shape a removal. With --no-auto and no click there is none to shape.
    if (!options.autoRemove && options.wandClicks.empty() && !options.cleanFringe && !e.trim && !e.bleed &&
        !e.maskOnly) {
        error = "--no-auto leaves nothing to do without --wand, --clean-fringe, --trim, --bleed or --mask";
        return CliParse::Error;
    }
    return CliParse::Run;
}

// RunCli puts this after the error message, so it stays at two lines and points to --help for the
// rest.
std::string CliUsageText() {
    return "usage: quillfen-cli [options] INPUT...\n"
           "Try 'quillfen-cli --help' for the options.\n";
}

// Only the ranges and defaults are filled in from the constants. The option names, the "-nobg.png"
// and "-mask.png" endings, the order of the export steps and the exit statuses are plain text, so
// a change to any of them in the code needs the same change here.
std::string CliHelpText() {
    return "usage: quillfen-cli [options] INPUT...\n"
           "\n"
           "Removes the background of each INPUT image (PNG, JPEG, BMP, GIF, TGA or PSD) the way\n"
           "\"Auto Remove\" and Export do in the window, and writes an RGBA PNG named after the\n"
           "input with \"-nobg.png\" (photo.jpg gives photo-nobg.png, in the input's folder).\n"
           "On Windows the tool itself expands * and ? in the file name of an INPUT.\n"
           "\n"
           "Removal (the side panel's options and defaults):\n"
           "  --tolerance N     colour tolerance, " + RangeText(kToleranceRange) + " (default " +
           std::to_string(kToleranceRange.defaultValue) + ")\n"
           "  --feather R       soft edge radius in pixels, " + RangeText(kFeatherRange) + " (default " +
           std::to_string(kFeatherRange.defaultValue) + ")\n"
           "  --grow N          grow the removed area by N pixels before the soft edge (N < 0\n"
           "                    shrinks it: keeps more), " + RangeText(kGrowRange) + " (default " +
           std::to_string(kGrowRange.defaultValue) + ")\n"
           "  --gradient        gradient adapt: follow a background that changes gradually\n"
           "  --perceptual      compare colours in OKLab instead of per RGB channel\n"
           "  --edge-aware      edge-aware feather: guided filter and colour unmixing\n"
           "  --no-cleanup      skip despeckle / fill holes\n"
           "  --auto-tolerance  estimate the tolerance from the image border\n"
           "  --multi-color     background of several colours (compares in OKLab)\n"
           "  --clean-fringe    remove the background tint from semi-transparent edges\n"
           "  --wand X,Y        after the automatic removal, remove the region connected to\n"
           "                    pixel (X, Y) as the magic wand does; may be repeated, applied\n"
           "                    in order\n"
           "  --no-auto         skip the automatic removal (needs --wand, --clean-fringe or an\n"
           "                    export option)\n"
           "\n"
           "Export, applied in this order after --clean-fringe:\n"
           "  --trim            crop to the pixels that are not fully transparent\n"
           "  --padding N       with --trim, keep N pixels around them, " + RangeText(kTrimPaddingRange) + " (default " +
           std::to_string(kTrimPaddingRange.defaultValue) + ")\n"
           "  --bleed           give fully transparent pixels the colour of the nearest visible\n"
           "                    ones (alpha unchanged), for textures that are filtered\n"
           "  --mask            write the alpha alone as an 8-bit greyscale PNG (white is\n"
           "                    opaque), named with \"-mask.png\"; --bleed then changes\n"
           "                    nothing\n"
           "The output keeps the input's colour profile and PNG colour chunks (not a mask).\n"
           "\n"
           "Output:\n"
           "  -o FILE           output file (only with a single INPUT)\n"
           "  --out-dir DIR     write the outputs into the existing folder DIR\n"
           "  --overwrite       replace existing output files (an input is never replaced)\n"
           "\n"
           "Batch:\n"
           "  --jobs N          images processed at once (default: one per core, as memory\n"
           "                    permits)\n"
           "  --timings         add the seconds of each stage (load, removal, export, save) to\n"
           "                    each file's line\n"
           "  --help            show this text\n"
           "  --                end of options: every later argument is an INPUT\n"
           "\n"
           "A line per finished file and a summary go to standard error. A file that fails is\n"
           "reported with its path and the reason, and the others go on.\n"
           "Exit status: 0 when every file succeeded, 1 when any failed, 2 for bad arguments.\n";
}
