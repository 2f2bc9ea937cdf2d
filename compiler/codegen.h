// Code generator: one recursive walk over a ParseNode tree. A variable or an
// array element is not loaded at once but described by an LvalueDesc, whose
// storage decides what emit_access emits for the load or the store when the
// statement asks.
#pragma once

#include "parse_node.h"

struct CompileContext;
struct TypeInfo;

enum AccessOperation : int {
  ACCESS_LOAD = 0,
  ACCESS_STORE = 1,
};

struct LvalueDesc {
  TypeInfo* type;   // node_type of the node: a BYTE variable stays BYTE
  Storage storage;  // STORAGE_NONE for a node that is only a value
  int operand;      // variable: word index or frame offset; element: 1 or 2 indexes
};

void gen_access(CompileContext& cx, ParseNode* node, LvalueDesc& desc);
void gen_value(CompileContext& cx, ParseNode* node);
void gen_lvalue(CompileContext& cx, ParseNode* node, LvalueDesc& desc);
// The load (the value is pushed) or the store (the value on top is popped
// into the place) of a place that gen_lvalue described.
void emit_access(CompileContext& cx, AccessOperation operation, const LvalueDesc& place);
