// The compiler as a library: compile_source from memory, its records, and
// two compilations at once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/support/process.h"
#include "compiler.h"

namespace {

// A reader over texts held in memory; it notes every name asked for.
struct MemoryFiles {
  // Keyed by the exact name the compiler asks for; a name not held here is reported as a failure.
  std::map<std::string, std::string> texts;
  std::vector<std::string> asked;

  // The reader keeps a pointer to this object, so the object must stay in place for as long as the
  // reader is used. The name is noted before the lookup, so failed requests are recorded too.
  SourceReader reader() {
    return [this](const std::string& name, std::string& text) {
      asked.push_back(name);
      auto found = texts.find(name);
      if (found == texts.end()) return Status::failure("no such file");
      text = found->second;
      return Status::success();
    };
  }
};

// Everything a compilation says, as text, so two results compare at once.
std::string everything(const CompileResult& result) {
  std::string text = result.ok ? "ok\n" : "failed\n";
  // Built from iterators, so zero bytes inside the image do not cut the text short.
  text += std::string(result.image.begin(), result.image.end()) + "\n" + result.line_map + result.symbol_map +
          result.listing + result.size_report;
  for (const Diagnostic& diagnostic : result.diagnostics) text += render_diagnostic(diagnostic);
  return text;
}

const char LIBRARY[] =
    "DEF TWICE(N)\n"
    "  TWICE = 2 * N\n"
    "END DEF\n";

TEST(CompileSource, CompilesFromMemoryReadingIncludesThroughTheReader) {
  testsupport::TempDir dir;
  MemoryFiles files;
  files.texts["lib.bas"] = LIBRARY;
  CompileOptions options;
  options.listing = true;
  CompileResult result = compile_source(
      "main.bas", "OPTION target = \"kvx\"\nINCLUDE \"lib.bas\"\nPRINT TWICE(4)\n", files.reader(), options);
  // Stops here on failure, because a failed compilation has an empty image and the byte checks
  // below would index past its end.
  ASSERT_TRUE(result.ok) << everything(result);
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_EQ(std::string(result.image.begin(), result.image.begin() + 7), "QKBASIC");
  EXPECT_EQ(result.image[10], 1);  // kvx
  // The line map names the main source first, then the include.
  EXPECT_NE(result.line_map.find("file main.bas\nfile lib.bas\n"), std::string::npos) << result.line_map;
  EXPECT_NE(result.listing.find("TWICE:\n"), std::string::npos) << result.listing;
  EXPECT_EQ(result.size_report.substr(0, 11), "code size: ");
  ASSERT_FALSE(files.asked.empty());
  // Checks just the last name, since other places may have been asked for before the one that
  // succeeded.
  EXPECT_EQ(files.asked.back(), "lib.bas");
}

TEST(CompileSource, AnErrorIsARecordWithItsPositionInCharacters) {
  MemoryFiles files;
  // Each accented letter is two bytes in UTF-8. A hex escape takes in every hex digit after it, so
  // the letter following one must not be a to f.
  files.texts["lib.bas"] = "REM the library\nx$ = \"\xc3\xa9t\xc3\xa9\" 25\n";
  CompileResult result = compile_source("main.bas", "OPTION target = \"kvx\"\nINCLUDE \"lib.bas\"\n",
                                        files.reader(), CompileOptions());
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.image.empty());
  ASSERT_EQ(result.diagnostics.size(), 1u);
  const Diagnostic& error = result.diagnostics[0];
  EXPECT_EQ(error.severity, Severity::ERROR);
  EXPECT_EQ(error.message, "Expecting '<EOL>', found '<NUMBER>'");
  EXPECT_EQ(error.file, "lib.bas");
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.column, 12);  // the eleven characters before "25" are thirteen bytes
  EXPECT_EQ(error.byte_column, 14);
  // The end is exclusive and counted in characters: 12 plus the two digits of "25". It equals the
  // byte column above by coincidence.
  EXPECT_EQ(error.end_column, 14);
  EXPECT_EQ(error.source_line, "x$ = \"\xc3\xa9t\xc3\xa9\" 25\n");
}

TEST(CompileSource, AMissingIncludeNamesEveryPlaceTheReaderWasAskedFor) {
  MemoryFiles files;
  CompileResult result =
      compile_source("main.bas", "INCLUDE \"none.bas\"\n", files.reader(), CompileOptions());
  ASSERT_EQ(result.diagnostics.size(), 1u);
  const Diagnostic& error = result.diagnostics[0];
  EXPECT_EQ(error.message, "include file not found: none.bas");
  ASSERT_FALSE(error.notes.empty());
  EXPECT_TRUE(error.notes[0].above_position);
  std::string places;
  // The expected list is built from the requests themselves, as the places searched depend on
  // where the test program lies. The parentheses matter: without them the first name would be
  // dropped.
  for (const std::string& name : files.asked) places += (places.empty() ? "" : ", ") + name;
  EXPECT_EQ(error.notes[0].message, "looked in: " + places);
}

TEST(CompileSource, TwoCompilationsInTwoThreadsGiveWhatOneAfterTheOtherGives) {
  // The sources take different paths: an include with an array and a loop, an IF left open for the
  // other target, and a plain syntax error.
  const std::vector<std::string> sources = {
      "OPTION target = \"kvx\"\nINCLUDE \"lib.bas\"\nDIM a(3) = {1, 2, 3}\nFOR i = 1 TO 3\nPRINT TWICE(a(i))\nNEXT\n",
      "OPTION target = \"zorvandel\"\nSUB S(x$)\nPRINT x$ + \"!\"\nEND SUB\nS(\"hi\")\nIF 1 THEN\n",
      "x = = 1\n",
  };
  MemoryFiles files;
  files.texts["lib.bas"] = LIBRARY;
  CompileOptions options;
  options.listing = true;
  std::vector<std::string> one_after_the_other;
  for (const std::string& source : sources)
    one_after_the_other.push_back(everything(compile_source("prog.bas", source, files.reader(), options)));

  // Each thread compiles every source many times, the two in opposite orders,
  // so that compilations of different programs overlap.
  constexpr int ROUNDS = 20;
  // Each thread has its own MemoryFiles, because the reader appends to asked and sharing one would
  // be a data race. Sources and options are only read.
  auto compile_all = [&](bool backwards, std::vector<std::string>& results) {
    MemoryFiles own;
    own.texts = files.texts;
    for (int round = 0; round < ROUNDS; ++round)
      for (size_t i = 0; i < sources.size(); ++i) {
        // With three sources, the backwards thread takes 2, 1, 0 in each round while the other
        // takes 0, 1, 2.
        const std::string& source = sources[backwards ? sources.size() - 1 - i : i];
        results.push_back(everything(compile_source("prog.bas", source, own.reader(), options)));
      }
  };
  std::vector<std::string> forwards, backwards;
  // std::thread copies its arguments, so std::ref is needed for the results to reach these
  // vectors.
  std::thread first(compile_all, false, std::ref(forwards));
  std::thread second(compile_all, true, std::ref(backwards));
  // Both threads must finish before their results are read.
  first.join();
  second.join();
  ASSERT_EQ(forwards.size(), ROUNDS * sources.size());
  ASSERT_EQ(backwards.size(), ROUNDS * sources.size());
  for (size_t n = 0; n < forwards.size(); ++n) {
    // Results lie round after round: n = 3 is the first of the second round, so i = 0 forwards and
    // source 2 backwards.
    size_t i = n % sources.size();
    EXPECT_EQ(forwards[n], one_after_the_other[i]) << sources[i];
    EXPECT_EQ(backwards[n], one_after_the_other[sources.size() - 1 - i]) << sources[sources.size() - 1 - i];
  }
  // Confirms that the second source fails for the intended reason, so that the comparison covers a
  // real error report.
  EXPECT_NE(one_after_the_other[1].find("IF without a matching END IF"), std::string::npos)
      << one_after_the_other[1];
}

}  // namespace
