// A compilation record for unit tests, with the message output captured and
// source texts written to real files in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../tests/support/process.h"
#include "context.h"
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
    close_sources(*cx);
    tracked_free_all();
    message_set_sink(nullptr);
  }

  // Writes text to a file and opens it as the current source.
  void open_text(const std::string& text, const std::string& name = "test.bas") {
    dir.write(name, text);
    ASSERT_EQ(open_source(*cx, dir.file(name).c_str()), 1);
  }

  // Everything the message output received so far.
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
