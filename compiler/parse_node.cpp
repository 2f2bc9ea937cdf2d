/*
 * Finds the type of an expression tree from its node kinds and frees whole trees, recursing
 * through the children in both cases.
 */
#include "parse_node.h"

#include "context.h"
#include "symbols.h"

TypeInfo* node_type(CompileContext& cx, const ParseNode* node) {
  switch (node->kind) {
    case N_VARIABLE:
      return node->symbol->type;
    case N_STRING:
      return &cx.type_string;
    case N_INTEGER:
    case N_OR:
    case N_AND:
      return &cx.type_integer;
    case N_FUNCTION:
    case N_PREFIX:
    case N_INFIX:
      return node->type;
    case N_ELEMENT:
      return value_type(cx, node->left)->inner;
    case N_CALL:
      return value_type(cx, node->left)->inner;
  }
  return nullptr;
}

// A missing type stays null, which the callers in PRINT and INPUT test for.
TypeInfo* value_type(CompileContext& cx, const ParseNode* node) {
  TypeInfo* type = node_type(cx, node);
  return type && type->kind == TYPE_BYTE ? &cx.type_integer : type;
}

bool is_int_constant(const ParseNode* node) { return node && node->kind == N_INTEGER; }

// Frees nodes and cells only; symbols, literals and types are merely pointed to and stay.
void free_tree(ParseNode* node) {
  if (!node) return;
  free_tree(node->left);
  free_tree(node->right);
  free_tree(node->index2);
  for (ExprCell* cell = node->cells; cell;) {
    ExprCell* next = cell->next;
    free_tree(cell->node);
    tracked_free(cell);
    cell = next;
  }
  tracked_free(node);
}
