// Undo and redo of alpha changes: one rectangle per record, before and after.
#pragma once

// Filled in by the edit-history work; Document only needs the type to exist.
class EditHistory {};
