// Expression parser: thirteen precedence levels into ParseNode trees, name
// resolution (declaring variables on first use), type and call checks, and
// folding of integer constants.
#pragma once

#include "parse_node.h"

struct CompileContext;

ParseNode* parse_expr(CompileContext& cx);
void compile_expr(CompileContext& cx);
ParseNode* resolve_identifier(CompileContext& cx, const char* name);
ParseNode* parse_subscript(CompileContext& cx, ParseNode* node);
ParseNode* parse_sub_call(CompileContext& cx, ParseNode* node);
