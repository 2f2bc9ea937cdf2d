// Names and storage: types, symbol tables (lists in declaration order with a
// case-insensitive hash index), the string literal pool, and the rules that
// give globals their word index and locals their frame offset.
#pragma once

#include <cstdint>
#include <vector>

#include "name_index.h"

struct CompileContext;
struct Symbol;

enum TypeKind : int {
  TYPE_INTEGER = 1,
  TYPE_BYTE = 2,
  TYPE_STRING = 3,
  TYPE_ARRAY = 4,
  TYPE_FUNCTION = 5,
};

enum StorageClass : int {
  CLASS_CONSTANT = 0,
  CLASS_VARIABLE = 3,
};

// Entries in declaration order, plus an index of the first entry of each
// name, so lookups do not walk the list.
struct SymbolTable {
  Symbol* head;
  Symbol* tail;
  NameIndex<Symbol, NameMatch::IGNORING_CASE> index;  // slots tracked as "SYM"
};

struct TypeInfo {
  TypeKind kind;
  TypeInfo* inner;     // array: element type; function: result type, null for a subroutine
  int16_t dim1, dim2;  // array sizes; 0 and 0 for an array of unstated size
  SymbolTable params;  // function: parameters, the result slot first when there is one
  int param_count;     // user function: real parameters; 0 for runtime routines
};

struct Symbol {
  Symbol* next;        // next entry of its table, declaration order
  StorageClass storage_class;
  TypeInfo* type;      // null only for the result slot of a runtime routine
  int address;         // global: word index; local: frame offset; parameter: position 1..n
  int16_t value;       // constant: its value, or the routine value of a function
  const char* name;    // stored just after the record
  int map_index;       // 1 + its index in the symbol map; 0 for the kit's own names
};
inline const char* index_key(const Symbol& symbol) { return symbol.name; }

// Entry of the names accepted after AS (tag "NTY").
struct TypeName {
  TypeName* next;
  TypeInfo* type;
  const char* name;
};

struct StringLiteral {
  StringLiteral* next;       // pool order, newest first
  StringLiteral* waiting_next;  // next literal the current code buffer references unplaced
  int number;                // creation order: 0 for the first literal of the pool
  int placed;
  uint16_t address;          // image code address with bit 15 set, once placed
  int chain;                 // LIT operands of the current code buffer awaiting the address
  int length;
  const char* text;          // stored just after the record
};
inline const char* index_key(const StringLiteral& literal) { return literal.text; }

Symbol* add_symbol(Arena& arena, SymbolTable& table, const char* name, StorageClass storage_class,
                   TypeInfo* type, int address, int value);
// The first entry, in declaration order, whose name equals name ignoring case.
Symbol* find_symbol(const SymbolTable& table, const char* name);
bool is_constant(const Symbol* symbol);
Symbol* add_constant(CompileContext& cx, const char* name, int value);
// Declares a built-in or runtime routine from its signature letters
// ("i", "b", "s", "I", "B"; result "" for a subroutine); value 2 * number + 1.
void add_routine(CompileContext& cx, const char* name, const char* arg_letters,
                 const char* result_letter, int number);

// The fresh type records of declarations (tag "TYP").
TypeInfo* new_function_type(Arena& arena, TypeInfo* result);
// An array of element with dim1 x dim2 elements; a product that does not fit
// in 16 bits is reported at the current source position.
TypeInfo* new_array_type(CompileContext& cx, TypeInfo* element, int dim1, int dim2);

TypeInfo* type_for_name(CompileContext& cx, const char* name);
TypeInfo* find_type_name(const CompileContext& cx, const char* name);
void add_type_name(CompileContext& cx, const char* name, TypeInfo* type);
// Whether an argument of type actual may be passed for a parameter of type formal.
bool types_compatible(const TypeInfo* actual, const TypeInfo* formal);

struct StorageSize {
  int words;         // element words, or the scalar's one word
  int header_words;  // 2 for an array, 0 otherwise
};
StorageSize storage_words(const TypeInfo* type);

bool is_predefined_type(const CompileContext& cx, const TypeInfo* type);
void free_type(CompileContext& cx, TypeInfo* type);
void free_symbols(CompileContext& cx, SymbolTable& table);  // the table becomes empty
void free_type_names(CompileContext& cx);

StringLiteral* intern_string(CompileContext& cx, const char* text);
// The operand word for a LIT of the literal about to be emitted at operand_offset.
int reference_string(CompileContext& cx, StringLiteral* literal, int operand_offset);
// The literals the code buffer references that have no address yet, newest
// literal first (the pool's order); the buffer forgets them.
std::vector<StringLiteral*> take_waiting_strings(CompileContext& cx);
void free_strings(CompileContext& cx);

// Declares a variable met without DIM: a local inside a function, else a global.
Symbol* declare_implicit_variable(CompileContext& cx, const char* name);
// Allocates a DIM variable in the global area (with its array header and
// initial-value space) and adds it to globals.
Symbol* declare_global_variable(CompileContext& cx, const char* name, TypeInfo* type);
// Allocates a DIM variable in the frame, emitting the set-up of an array header.
Symbol* declare_local_variable(CompileContext& cx, const char* name, TypeInfo* type);
