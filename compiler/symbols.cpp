/*
 * Builds and releases the compiler's records for names, types and string literals, and gives
 * variables their storage. A symbol table is a list in declaration order with an index beside it
 * for lookups by name. Globals advance cx.image.data_words as they are declared and locals advance
 * cx.scopes.frame_words, so the order of declarations decides the addresses. Symbols and type
 * names own the types they point to, except the predefined ones held in the context, and are
 * released together with them. String references met before their text is placed are chained until
 * take_waiting_strings hands the literals over.
 */
#include "symbols.h"

#include <algorithm>
#include <cstring>

#include "code.h"
#include "context.h"
#include "diag.h"
#include "frame.h"

using namespace bytecode;

namespace {

// Only the first entry of a name is indexed: later ones are never found.
void index_symbol(Arena& arena, SymbolTable& table, Symbol* symbol) {
  if (!table.index.find(symbol->name)) table.index.add(arena, symbol, "SYM");
}

// Capitals stand for arrays; null for an unknown letter leaves the error message to the caller.
TypeInfo* type_for_letter(CompileContext& cx, char letter) {
  switch (letter) {
    case 'B': return &cx.type_byte_array;
    case 'I': return &cx.type_integer_array;
    case 'b': return &cx.type_byte;
    case 'i': return &cx.type_integer;
    case 's': return &cx.type_string;
    default: return nullptr;
  }
}

// Dimensions are not compared: arrays match when their elements do, whatever their sizes.
bool same_shape(const TypeInfo* actual, const TypeInfo* formal) {
  if (actual->kind != formal->kind) return false;
  if (actual->kind != TYPE_ARRAY) return true;
  return same_shape(actual->inner, formal->inner);
}

}  // namespace

Symbol* add_symbol(Arena& arena, SymbolTable& table, const char* name, StorageClass storage_class,
                   TypeInfo* type, int address, int value) {
  auto* symbol = tracked_new_with_text<Symbol>(arena, "SYM", name, &Symbol::name);
  symbol->storage_class = storage_class;
  symbol->type = type;
  symbol->address = address;
  // Kept to 16 bits, so 40000 is stored as -25536.
  symbol->value = static_cast<int16_t>(value);
  if (table.tail) table.tail->next = symbol;
  else table.head = symbol;
  table.tail = symbol;
  index_symbol(arena, table, symbol);
  return symbol;
}

Symbol* find_symbol(const SymbolTable& table, const char* name) { return table.index.find(name); }

bool is_constant(const Symbol* symbol) { return symbol->storage_class == CLASS_CONSTANT; }

Symbol* add_constant(CompileContext& cx, const char* name, int value) {
  return add_symbol(cx.arena, cx.scopes.globals, name, CLASS_CONSTANT, &cx.type_integer, 0, value);
}

void add_routine(CompileContext& cx, const char* name, const char* arg_letters,
                 const char* result_letter, int number) {
  TypeInfo* result = nullptr;
  if (*result_letter) {
    // The result is one letter and not an array; an empty string means the routine returns
    // nothing.
    result = result_letter[1] ? nullptr : type_for_letter(cx, result_letter[0]);
    if (!result || result->kind == TYPE_ARRAY) fatal_error("unknown return type: %s", result_letter);
  }
  TypeInfo* signature = new_function_type(cx.arena, result);
  // A result takes the first place in params, under the routine's name and without a type, so the
  // arguments then begin at the second entry.
  if (result) add_symbol(cx.arena, signature->params, name, CLASS_VARIABLE, nullptr, 0, 0);
  for (const char* letter = arg_letters; *letter; ++letter) {
    TypeInfo* type = type_for_letter(cx, *letter);
    if (!type) fatal_error("unknown argument type: %c", *letter);
    add_symbol(cx.arena, signature->params, "", CLASS_VARIABLE, type, 0, 0);
  }
  add_symbol(cx.arena, cx.scopes.globals, name, CLASS_CONSTANT, signature, 0, 2 * number + 1);
}

TypeInfo* new_function_type(Arena& arena, TypeInfo* result) {
  auto* type = tracked_new<TypeInfo>(arena, "TYP");
  type->kind = TYPE_FUNCTION;
  type->inner = result;
  return type;
}

// A 255 by 257 array has 65535 elements and passes; 256 by 256 is one too many and is refused.
TypeInfo* new_array_type(CompileContext& cx, TypeInfo* element, int dim1, int dim2) {
  // The element count travels in one 16-bit header word.
  if (static_cast<long>(dim1) * dim2 > 0xFFFF) compile_error(cx, "array dimensions too large");
  auto* type = tracked_new<TypeInfo>(cx.arena, "TYP");
  type->kind = TYPE_ARRAY;
  type->inner = element;
  type->dim1 = static_cast<int16_t>(dim1);
  type->dim2 = static_cast<int16_t>(dim2);
  return type;
}

TypeInfo* type_for_name(CompileContext& cx, const char* name) {
  size_t length = std::strlen(name);
  return length > 0 && name[length - 1] == '$' ? &cx.type_string : &cx.type_integer;
}

TypeInfo* find_type_name(const CompileContext& cx, const char* name) {
  for (const TypeName* entry = cx.type_names; entry; entry = entry->next)
    if (same_name(entry->name, name)) return entry->type;
  return nullptr;
}

void add_type_name(CompileContext& cx, const char* name, TypeInfo* type) {
  auto* entry = tracked_new_with_text<TypeName>(cx.arena, "NTY", name, &TypeName::name);
  entry->type = type;
  // Appended, so find_type_name meets the earlier of two equal names first.
  if (cx.type_names_tail) cx.type_names_tail->next = entry;
  else cx.type_names = entry;
  cx.type_names_tail = entry;
}

bool types_compatible(const TypeInfo* actual, const TypeInfo* formal) {
  if (!actual || !formal) return false;
  // A BYTE parameter takes any number: BYTE values travel as integers.
  if (formal->kind == TYPE_BYTE && actual->kind == TYPE_INTEGER) return true;
  // The allowance above runs one way and does not reach inside arrays: an integer array does not
  // fit a byte array parameter.
  return same_shape(actual, formal);
}

StorageSize storage_words(const TypeInfo* type) {
  if (type->kind != TYPE_ARRAY) return {1, 0};
  long element_bytes = type->inner->kind == TYPE_BYTE ? 1 : 2;
  long bytes = static_cast<long>(type->dim1) * type->dim2 * element_bytes;
  // Bytes are counted two to a word and rounded up: 5 BYTE elements take 3 words, plus 2 header
  // words for dim1 and the element count.
  return {static_cast<int>((bytes + 1) / 2), 2};
}

bool is_predefined_type(const CompileContext& cx, const TypeInfo* type) {
  return type == &cx.type_integer || type == &cx.type_byte || type == &cx.type_string ||
         type == &cx.type_integer_array || type == &cx.type_byte_array;
}

void free_type(CompileContext& cx, TypeInfo* type) {
  if (!type || is_predefined_type(cx, type)) return;
  // Inner types go with their holder, so a type made here must have a single holder; shared by two
  // symbols it would be freed twice.
  free_type(cx, type->inner);
  if (type->kind == TYPE_FUNCTION) free_symbols(cx, type->params);
  tracked_free(type);
}

void free_symbols(CompileContext& cx, SymbolTable& table) {
  for (Symbol* symbol = table.head; symbol;) {
    Symbol* following = symbol->next;
    free_type(cx, symbol->type);
    tracked_free(symbol);
    symbol = following;
  }
  table.index.release();
  table = SymbolTable();
}

void free_type_names(CompileContext& cx) {
  for (TypeName* entry = cx.type_names; entry;) {
    TypeName* following = entry->next;
    free_type(cx, entry->type);
    tracked_free(entry);
    entry = following;
  }
  cx.type_names = cx.type_names_tail = nullptr;
}

StringLiteral* intern_string(CompileContext& cx, const char* text) {
  if (StringLiteral* known = cx.string_index.find(text)) return known;
  auto* literal = tracked_new_with_text<StringLiteral>(cx.arena, "STR", text, &StringLiteral::text);
  literal->length = static_cast<int>(std::strlen(text));
  literal->number = cx.string_index.count;
  literal->next = cx.strings;
  cx.strings = literal;
  cx.string_index.add(cx.arena, literal, "STR");
  return literal;
}

// Until the literal is placed, its references form a chain: operands at 10 and then 25 get 0 and
// then 10, and chain ends as 25. A 0 marks the end of the chain, so an operand cannot stand at
// offset 0.
int reference_string(CompileContext& cx, StringLiteral* literal, int operand_offset) {
  if (literal->placed) return literal->address;
  int previous = literal->chain;
  if (previous == 0) {
    literal->waiting_next = cx.strings_waiting;
    cx.strings_waiting = literal;
  }
  literal->chain = operand_offset;
  return previous;
}

std::vector<StringLiteral*> take_waiting_strings(CompileContext& cx) {
  std::vector<StringLiteral*> waiting;
  for (StringLiteral* literal = cx.strings_waiting; literal; literal = literal->waiting_next)
    waiting.push_back(literal);
  // The literals keep their chains, so the caller must place them: a later reference to an
  // unplaced one would see its chain and not queue it again.
  cx.strings_waiting = nullptr;
  std::sort(waiting.begin(), waiting.end(),
            [](const StringLiteral* a, const StringLiteral* b) { return a->number > b->number; });
  return waiting;
}

void free_strings(CompileContext& cx) {
  while (StringLiteral* literal = cx.strings) {
    cx.strings = literal->next;
    tracked_free(literal);
  }
  cx.string_index.release();
  cx.strings_waiting = nullptr;
}

Symbol* declare_implicit_variable(CompileContext& cx, const char* name) {
  TypeInfo* type = type_for_name(cx, name);
  if (cx.scopes.current_function) {
    int address = local_offset(cx.scopes.frame_words);
    cx.scopes.frame_words++;
    return add_symbol(cx.arena, cx.scopes.locals, name, CLASS_VARIABLE, type, address, 0);
  }
  if (cx.image.data_words >= DATA_WORDS_MAX) compile_error(cx, "insufficient data space");
  return add_symbol(cx.arena, cx.scopes.globals, name, CLASS_VARIABLE, type, cx.image.data_words++, 0);
}

Symbol* declare_global_variable(CompileContext& cx, const char* name, TypeInfo* type) {
  StorageSize size = storage_words(type);
  // This test must come before the header writes below, which could otherwise run past the data
  // words allowed.
  if (long{cx.image.data_words} + size.header_words + size.words > DATA_WORDS_MAX)
    compile_error(cx, "insufficient data space");
  if (type->kind == TYPE_ARRAY) {
    cx.image.data[cx.image.data_words++] = type->dim1;
    cx.image.data[cx.image.data_words++] = static_cast<int16_t>(type->dim1 * type->dim2);
  }
  // The address is that of the first element, past the header: a 10 by 3 integer array met at word
  // 100 stores 10 and 30 there, gets address 102 and leaves 132 as the next free word.
  Symbol* symbol = add_symbol(cx.arena, cx.scopes.globals, name, CLASS_VARIABLE, type, cx.image.data_words, 0);
  cx.image.data_words = static_cast<uint16_t>(cx.image.data_words + size.words);
  return symbol;
}

Symbol* declare_local_variable(CompileContext& cx, const char* name, TypeInfo* type) {
  StorageSize size = storage_words(type);
  int address = local_offset(cx.scopes.frame_words + size.header_words);
  // A frame has no contents at compile time, so the header is written by emitted code when it
  // runs: dim1 goes two words below the first element and the element count one below.
  if (type->kind == TYPE_ARRAY) {
    emit_byte(cx.code, OP_LIT);
    emit_word(cx.code, type->dim1);
    emit_byte(cx.code, OP_LSET);
    emit_byte(cx.code, address - 2);
    emit_byte(cx.code, OP_LIT);
    emit_word(cx.code, type->dim1 * type->dim2);
    emit_byte(cx.code, OP_LSET);
    emit_byte(cx.code, address - 1);
  }
  cx.scopes.frame_words += size.header_words + size.words;
  return add_symbol(cx.arena, cx.scopes.locals, name, CLASS_VARIABLE, type, address, 0);
}
