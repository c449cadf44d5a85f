// The program's entry point: one AppState for the whole process, and the
// start-up sequence that runs it.
#include <windows.h>

#include "app/commands.h"
#include "app/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandTail, int showCommand) {
    static AppState app;
    InstallShellHooks(app);
    return RunProgram(app, instance, commandTail, showCommand);
}
