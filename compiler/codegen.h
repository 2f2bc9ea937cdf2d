// Code generator: one recursive walk over a ParseNode tree. A variable or an
// array element is not loaded at once but described by an LvalueDesc, whose
// access handler emits the load or the store when the statement asks.
#pragma once

struct CompileContext;
struct ParseNode;
struct TypeInfo;
struct LvalueDesc;

enum AccessOperation : int {
  ACCESS_LOAD = 0,
  ACCESS_STORE = 1,
};

using AccessHandler = void (*)(CompileContext& cx, int operation, const LvalueDesc& desc);

struct LvalueDesc {
  TypeInfo* type;         // node_type of the node: a BYTE variable stays BYTE
  AccessHandler handler;  // null for a node that is only a value
  int operand;            // variable: word index or frame offset; element: 1 or 2 indexes
};

void gen_access(CompileContext& cx, ParseNode* node, LvalueDesc& desc);
void gen_value(CompileContext& cx, ParseNode* node);
void gen_lvalue(CompileContext& cx, ParseNode* node, LvalueDesc& desc);

void global_access(CompileContext& cx, int operation, const LvalueDesc& desc);
void argument_access(CompileContext& cx, int operation, const LvalueDesc& desc);
void local_access(CompileContext& cx, int operation, const LvalueDesc& desc);
void element_access(CompileContext& cx, int operation, const LvalueDesc& desc);
