#include "standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
bool is_open(int descriptor) { return _get_osfhandle(descriptor) != -1; }
#else
constexpr const char* NULL_DEVICE = "/dev/null";
bool is_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }
#endif

// The reason a write to descriptor failed, when it can still be told
// after the fact: a stream that was closed sits on the read-only null device.
std::string later_reason(int descriptor) {
#ifndef _WIN32
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return std::strerror(EBADF);
#else
  (void)descriptor;
#endif
  return "a write failed";
}

// "" when everything written to stream arrived, else the reason.
std::string stream_failure(FILE* stream, const std::string& known_failure) {
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  const int flush_error = errno;
  if (flushed && !std::ferror(stream) && known_failure.empty()) return "";
  if (!known_failure.empty()) return known_failure;
  return !flushed && flush_error != 0 ? std::strerror(flush_error) : later_reason(fileno(stream));
}

}  // namespace

void prepare_standard_streams() {
  // The lowest free number is taken, so the descriptors are filled in order.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (is_open(descriptor)) continue;
    open(NULL_DEVICE, O_RDONLY);
  }
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

int checked_exit_status(int status, const std::string& prefix, const std::string& output_failure) {
  const std::string output = stream_failure(stdout, output_failure);
  const std::string error = stream_failure(stderr, "");
  if (!output.empty())
    std::fprintf(stderr, "%swriting to standard output: %s\n", prefix.c_str(), output.c_str());
  if (!error.empty()) {
    std::fprintf(stdout, "%swriting to standard error: %s\n", prefix.c_str(), error.c_str());
    std::fflush(stdout);
  }
  return output.empty() && error.empty() ? status : 1;
}
