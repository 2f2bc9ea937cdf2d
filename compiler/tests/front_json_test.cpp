// zorvbasic --diagnostics-format=json: each report one JSON object on one
// line of standard output, in the text report's place, everything else as
// the text format prints it.
#include <gtest/gtest.h>

#include <string>

#include "front_run.h"

namespace {

// One broken program and the exact JSON object its first report must become. In the expected
// objects, an empty file name or a zero line or column marks a position the report does not have.
struct JsonCase {
  const char* kind;
  std::string source;  // compiled as prog.bas
  std::string json;    // the line in the report's place
};

// Runs inside dir with a relative source name, so reports say prog.bas and not a temporary path
// that changes from run to run.
testsupport::ProcessResult run_zorvbasic(const testsupport::TempDir& dir, const std::string& format) {
  testsupport::RunOptions options;
  options.working_dir = dir.path();
  return testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-c", "--diagnostics-format=" + format, "prog.bas"},
                                  options);
}

// Columns count from 1 and end_column is one past the last character: in "  AS x" the word AS
// fills columns 3 and 4, giving 3 and 5. The include case puts a backslash and a quote into the
// file name, so the escaping is tested too.
TEST(JsonDiagnostics, EachKindOfReportIsOneObjectOnOneLineInTheTextReportsPlace) {
  const JsonCase cases[] = {
      {"scanner", "OPTION target = \"kvx\"\nPRINT \"abc\n",
       R"({"severity":"error","message":"unterminated string","file":"prog.bas","line":2,"column":7,)"
       R"("end_column":0,"notes":[]})"},
      {"statement", "OPTION target = \"kvx\"\n  AS x\n",
       R"({"severity":"error","message":"unknown statement type","file":"prog.bas","line":2,"column":3,)"
       R"("end_column":5,"notes":[]})"},
      {"include", "INCLUDE \"/nowhere/lib\\\\\\\"x.bas\"\n",
       R"({"severity":"error","message":"include file not found: /nowhere/lib\\\"x.bas","file":"prog.bas",)"
       R"("line":1,"column":32,"end_column":0,"notes":[{"message":"looked in: /nowhere/lib\\\"x.bas",)"
       R"("file":"","line":0,"column":0}]})"},
      {"open block", "OPTION target = \"kvx\"\nPRINT 1\nIF 1 THEN\nPRINT 2\n",
       R"({"severity":"error","message":"IF without a matching END IF","file":"","line":0,"column":0,)"
       R"("end_column":0,"notes":[{"message":"the IF is in file 'prog.bas', line 3","file":"prog.bas",)"
       R"("line":3,"column":0}]})"},
      {"fatal", "PRINT 1\n",
       R"({"severity":"error","message":"target unknown, please add an OPTION target = [ kvx | zorvandel ] )"
       R"(to your source file","file":"","line":0,"column":0,"end_column":0,"notes":[]})"},
  };
  for (const JsonCase& c : cases) {
    testsupport::TempDir dir;
    dir.write("prog.bas", c.source);
    const testsupport::ProcessResult text = run_zorvbasic(dir, "text");
    const testsupport::ProcessResult json = run_zorvbasic(dir, "json");
    const size_t report = text.out.find("error: ");
    ASSERT_NE(report, std::string::npos) << c.kind << "\n" << text.out;
    // Output before the report must match in both formats. From "error: " on, the single JSON line
    // stands for the whole text report, position and source lines included, and nothing may follow
    // it.
    EXPECT_EQ(json.out, text.out.substr(0, report) + c.json + "\n") << c.kind;
    EXPECT_EQ(json.exit_status, 1) << c.kind;
    EXPECT_EQ(json.err, "") << c.kind;
  }
}

TEST(JsonDiagnostics, AGoodCompilePrintsWhatTheTextFormatPrints) {
  testsupport::TempDir dir;
  dir.write("prog.bas", "OPTION target = \"kvx\"\nPRINT 1\n");
  const testsupport::ProcessResult json = run_zorvbasic(dir, "json");
  EXPECT_EQ(json.exit_status, 0);
  EXPECT_EQ(json.out, run_zorvbasic(dir, "text").out);
  // rfind with position 0 is a starts-with test. It shows that the two equal outputs are size
  // reports and not the same failure twice.
  EXPECT_EQ(json.out.rfind("code size:", 0), 0u) << json.out;
}

TEST(JsonDiagnostics, AnUnknownFormatIsAUsageError) {
  testsupport::TempDir dir;
  dir.write("prog.bas", "OPTION target = \"kvx\"\n");
  // The source is valid, so only the format name can cause the failure. Usage goes to standard
  // error and leaves standard output empty.
  const testsupport::ProcessResult run = run_zorvbasic(dir, "xml");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("usage: zorvbasic\n", 0), 0u) << run.err;
}

}  // namespace
