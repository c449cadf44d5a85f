// quillfen-cli: batch background removal with the window's engine.
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/batch.h"
#include "engine/image.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void Write(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int Run(const std::vector<std::wstring>& args) {
    RemoveTemporariesOnStopSignals();
    return RunCli(args, [](const std::string& s) { Write(stdout, s); }, [](const std::string& s) { Write(stderr, s); });
}

}  // namespace

#ifdef _WIN32
// wmain receives the arguments as UTF-16, so any Unicode path works.
int wmain(int argc, wchar_t** argv) {
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return Run(args);
}
#else
int main(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8ToWidePath(argv[i]));
    return Run(args);
}
#endif
