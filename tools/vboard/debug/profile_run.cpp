/*
 * Runs an image with a profiler attached as the machine's observer, then writes the requested
 * views of the counts; the program's own exit status is returned unless the callgrind file cannot
 * be written.
 */
#include <cstdio>

#include "debugger.h"
#include "profiler.h"

int run_with_profile(const std::string& image_path, const VmOptions& options, bool report,
                     const std::string& callgrind_path) {
  LoadedProgram program;
  // An image that cannot be loaded is refused by the run itself, with its reason.
  if (!program.load(image_path)) return vm_run_file_on_host(image_path, options);
  Profiler profiler(program);
  VmOptions profiled = options;
  profiled.observer = &profiler;
  const int status = vm_run_file_on_host(image_path, profiled);
  // Must precede both writers: it closes the routines still open when the program ended.
  profiler.finish();
  if (report) profiler.write_report(stderr);
  if (!callgrind_path.empty()) {
    const Status written = profiler.write_callgrind(callgrind_path);
    if (!written) {
      std::fprintf(stderr, "vboard: %s\n", written.reason().c_str());
      return 1;
    }
  }
  return status;
}
