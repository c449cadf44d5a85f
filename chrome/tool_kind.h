// The four tools, shared by the canvas, the panel, the status line and the commands.
#pragma once

enum class ToolKind : int { Erase = 0, Restore = 1, Wand = 2, Hand = 3 };
