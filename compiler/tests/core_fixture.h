// A compilation record for unit tests, with the reports it makes captured as
// the console prints them and source texts written to real files in a
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../../tests/support/process.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "message.h"
#include "scanner.h"

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured().clear();
    message_set_sink(capture);
    cx = std::make_unique<CompileContext>();
    init_context(*cx, 0);
  }

  void TearDown() override {
    cx.reset();  // its arena releases every record
    message_set_sink(nullptr);
  }

  // Runs code that must abandon the compilation; its report joins captured().
  static ::testing::AssertionResult aborts(const std::function<void()>& code) {
    try {
      code();
    } catch (const CompileAborted& aborted) {
      captured() += render_diagnostic(aborted.diagnostic);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the compilation went on";
  }

  // Writes text to a file and opens it as the current source.
  void open_text(const std::string& text, const std::string& name = "test.bas") {
    dir.write(name, text);
    ASSERT_EQ(open_source(*cx, dir.file(name).c_str()), 1);
  }

  // Everything the message output received so far, and the reports.
  static std::string& captured() {
    static std::string text;
    return text;
  }

  // The first line of the message output: the "error: " line of a report.
  static std::string first_message_line() {
    return captured().substr(0, captured().find('\n'));
  }

  testsupport::TempDir dir;
  std::unique_ptr<CompileContext> cx;

 private:
  static void capture(const char* text, size_t length) { captured().append(text, length); }
};

// The statement abandons the compilation with a report.
#define EXPECT_ABORTS(statement) EXPECT_TRUE(CoreTest::aborts([&] { statement; }))
