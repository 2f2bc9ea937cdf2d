/*
 * Starts a vboard process that writes its trace into a temporary folder, and answers questions
 * about the board from that file. The other queries go through trace(), which reads the whole file
 * afresh, so answers can grow while the board runs.
 */
#include "vboard_driver.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace vboardtest {

std::string vboard_path() { return VBOARD_PATH; }

// dir_ is declared first: it exists before the path is made and outlives the process.
VBoard::VBoard(const std::string& board, const std::vector<std::string>& extra)
    : trace_path_(dir_.file("trace.txt")) {
  std::vector<std::string> argv = {vboard_path(), "-b", board, "--trace", trace_path_};
  argv.insert(argv.end(), extra.begin(), extra.end());
  process_ = std::make_unique<testsupport::BackgroundProcess>(argv);
  // device_ stays empty if no line comes in time.
  if (process_->wait_for_output("\n")) device_ = process_->output().substr(0, process_->output().find('\n'));
}

std::vector<TraceEntry> VBoard::trace() const {
  std::vector<TraceEntry> entries;
  std::istringstream lines(testsupport::read_file(trace_path_));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TraceEntry entry;
    fields >> entry.seconds >> entry.kind;
    // An unsigned reads "30" as the number 0x30; a char would take only the "3".
    unsigned byte;
    while (fields >> std::hex >> byte) entry.bytes += static_cast<char>(byte);
    // Once an "open" is kept, every later line follows.
    if (entry.kind == "open" || !entries.empty()) entries.push_back(entry);
  }
  return entries;
}

std::string VBoard::wire(const std::string& direction, const std::string& until) const {
  std::string bytes;
  for (const auto& entry : trace()) {
    if (entry.kind == until) break;
    if (entry.kind == direction) bytes += entry.bytes;
  }
  return bytes;
}

int VBoard::count(const std::string& kind) const {
  int found = 0;
  for (const auto& entry : trace()) found += entry.kind == kind;
  return found;
}

bool VBoard::wait_for(const std::string& kind, int wanted, int timeout_ms) const {
  return testsupport::eventually([&] { return count(kind) >= wanted; }, timeout_ms, 20);
}

std::string sample_image(size_t size, unsigned seed) {
  std::string image;
  unsigned state = seed;
  for (size_t i = 0; i < size; i++) {
    // Unsigned overflow wraps, so a seed repeats its bytes; seed 1 gives 1103527590, whose bits 16
    // to 23 make 0xC6.
    state = state * 1103515245u + 12345u;
    image += static_cast<char>(state >> 16);
  }
  return image;
}

}  // namespace vboardtest
