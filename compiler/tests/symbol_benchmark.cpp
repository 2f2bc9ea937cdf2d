// Compiles generated programs of growing size that declare two names a line
// and look earlier names up, and prints the time per line, which stays flat
// when symbol lookups do not depend on the number of names declared.
// Not a test: it asserts nothing and is not run by CTest.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "../../tests/support/process.h"
#include "compiler.h"
#include "message.h"

namespace {

void discard(const char*, size_t) {}

// DEF C<i> = C<i-1> + 1 for every i, then DIM V<i> = C<i>: no code, two
// names declared and two looked up a line.
void write_program(const std::string& path, int names) {
  std::ofstream out(path);
  out << "OPTION target = \"kvx\"\nDEF C0 = 0\n";
  for (int i = 1; i < names; ++i) out << "DEF C" << i << " = C" << i - 1 << " + 1\n";
  for (int i = 0; i < names; ++i) out << "DIM V" << i << " = C" << i << "\n";
}

}  // namespace

int main() {
  testsupport::TempDir dir;
  message_set_sink(discard);
  std::printf("%10s %10s %12s %14s\n", "names", "lines", "time (ms)", "us per line");
  for (int names = 2000; names <= 32000; names *= 2) {
    std::string source = dir.file("bench.bas");
    write_program(source, names);
    auto start = std::chrono::steady_clock::now();
    int ok = compile_file(source.c_str(), dir.file("bench.bai").c_str(), 0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int lines = 2 * names + 1;
    std::printf("%10d %10d %12.1f %14.2f%s\n", 2 * names, lines, ms, 1000.0 * ms / lines,
                ok ? "" : "  (compilation failed)");
  }
  message_set_sink(nullptr);
  return 0;
}
