#include "statements.h"

#include "context.h"
#include "diag.h"
#include "runtime.h"
#include "scanner.h"

void compile_statement(CompileContext& cx, int first_token) {
  switch (first_token) {
    case TOK_REM:
      return;
    case TOK_OPTION:
      compile_option(cx);
      return;
    default:
      compile_error(cx, "unknown statement type");
  }
}

void check_labels(CompileContext& cx) {
  while (Label* label = cx.labels) {
    if (label->pending != 0) fatal_error("undefined label: %s", label->name);
    cx.labels = label->next;
    tracked_free(label);
  }
}
