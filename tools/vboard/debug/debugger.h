// vboard's debugging faces: the terminal debugger (--debug), the Debug
// Adapter Protocol for editors (--dap) and the profiler (--run --profile).
// Each reads the compiler's line map and symbol map beside the image.
#pragma once

#include <string>

#include "vm.h"

// `vboard --debug IMAGE`: commands on standard input; the program's PRINT
// and INPUT use the same terminal. Returns the process exit status.
int run_terminal_debugger(const std::string& image_path, const VmOptions& options);

// `vboard --dap`: the Debug Adapter Protocol on standard input and output.
int run_debug_adapter(const VmOptions& options);

// `vboard --run IMAGE --profile`: runs the image as --run does, then writes
// the profile to standard error (when `report`) and in the callgrind format
// to `callgrind_path` (when not empty).
int run_with_profile(const std::string& image_path, const VmOptions& options, bool report,
                     const std::string& callgrind_path);
