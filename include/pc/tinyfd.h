// The open-file dialog, run by a desktop dialog tool (zenity, kdialog or a
// zenity-compatible one) started with an argument vector, never a shell.
#pragma once

#include <cstddef>

// The first dialog tool found as an executable file in a folder of PATH;
// 1 with its full path, else 0.
int tinyfdDialogTool(char* out, size_t room);

// The chosen file's path (valid until the next call), or null when the
// dialog was cancelled or no tool could run.
const char* tinyfd_openFileDialog(const char* title, const char* defaultPath, int numPatterns,
                                  const char* const* patterns, const char* filterDescription, int allowMultiple);
