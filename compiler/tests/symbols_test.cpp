#include <string>

#include "code.h"
#include "core_fixture.h"
#include "diag.h"
#include "symbols.h"

using namespace bytecode;

namespace {

class SymbolsTest : public CoreTest {
 protected:
  TypeInfo* array_of(TypeInfo* element, int dim1, int dim2 = 1) {
    return new_array_type(*cx, element, dim1, dim2);
  }
};

TEST_F(SymbolsTest, LookupIgnoresCaseAndFindsTheFirstDeclaration) {
  Symbol* first = add_symbol(cx->arena, cx->scopes.globals, "Score", CLASS_VARIABLE, &cx->type_integer, 0, 0);
  Symbol* second = add_symbol(cx->arena, cx->scopes.globals, "SCORE", CLASS_VARIABLE, &cx->type_integer, 1, 0);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "score"), first);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "sCoRe"), first);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "scores"), nullptr);
  EXPECT_EQ(cx->scopes.globals.head, first);  // the list keeps both, in order
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(cx->scopes.globals.tail, second);
}

TEST_F(SymbolsTest, IndexStaysRightAsTheTableGrows) {
  for (int i = 0; i < 5000; ++i)
    add_symbol(cx->arena, cx->scopes.globals, ("name" + std::to_string(i)).c_str(), CLASS_CONSTANT, &cx->type_integer, 0, i);
  for (int i = 0; i < 5000; i += 7) {
    Symbol* symbol = find_symbol(cx->scopes.globals, ("NAME" + std::to_string(i)).c_str());
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->value, i);
  }
  EXPECT_EQ(find_symbol(cx->scopes.globals, "name5000"), nullptr);
  free_symbols(*cx, cx->scopes.globals);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "name1"), nullptr);
  EXPECT_EQ(cx->arena.live_bytes(), 0);
}

TEST_F(SymbolsTest, TypeFollowsTheLastCharacterOfTheName) {
  EXPECT_EQ(type_for_name(*cx, "A$"), &cx->type_string);
  EXPECT_EQ(type_for_name(*cx, "A%"), &cx->type_integer);
  EXPECT_EQ(type_for_name(*cx, "A"), &cx->type_integer);
  add_type_name(*cx, "INTEGER", &cx->type_integer);
  add_type_name(*cx, "BYTE", &cx->type_byte);
  EXPECT_EQ(find_type_name(*cx, "byte"), &cx->type_byte);
  EXPECT_EQ(find_type_name(*cx, "WORD"), nullptr);
}

TEST_F(SymbolsTest, StorageWordsOfScalarsAndArrays) {
  struct Case {
    TypeInfo* type;
    int words, header;
  };
  const Case cases[] = {
      {&cx->type_integer, 1, 0},          {&cx->type_byte, 1, 0},
      {&cx->type_string, 1, 0},           {array_of(&cx->type_integer, 10), 10, 2},
      {array_of(&cx->type_byte, 5), 3, 2}, {array_of(&cx->type_byte, 3, 4), 6, 2},
      {array_of(&cx->type_string, 2, 3), 6, 2}, {array_of(&cx->type_byte, 1), 1, 2},
  };
  for (const Case& c : cases) {
    StorageSize size = storage_words(c.type);
    EXPECT_EQ(size.words, c.words);
    EXPECT_EQ(size.header_words, c.header);
  }
}

TEST_F(SymbolsTest, ArrayWhoseElementCountPassesSixteenBitsIsRejected) {
  EXPECT_NE(array_of(&cx->type_byte, 255, 257), nullptr);  // 65535 elements
  EXPECT_ABORTS(array_of(&cx->type_byte, 256, 256));
  EXPECT_EQ(first_message_line(), "error: array dimensions too large");
}

TEST_F(SymbolsTest, GlobalArraysHaveTheirHeaderBelowTheFirstElement) {
  Symbol* a = declare_global_variable(*cx, "A", array_of(&cx->type_integer, 10));
  EXPECT_EQ(a->address, 2);
  EXPECT_EQ(cx->image.data[0], 10);
  EXPECT_EQ(cx->image.data[1], 10);
  EXPECT_EQ(declare_implicit_variable(*cx, "N")->address, 12);
  Symbol* b = declare_global_variable(*cx, "B", array_of(&cx->type_byte, 3, 4));
  EXPECT_EQ(b->address, 15);
  EXPECT_EQ(cx->image.data[13], 3);
  EXPECT_EQ(cx->image.data[14], 12);
  EXPECT_EQ(cx->image.data_words, 21);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "b"), b);
}

TEST_F(SymbolsTest, GlobalDataEndsExactlyAtItsLimit) {
  declare_global_variable(*cx, "BIG", array_of(&cx->type_integer, DATA_WORDS_MAX - 3));
  declare_global_variable(*cx, "LAST", &cx->type_integer);
  EXPECT_EQ(cx->image.data_words, DATA_WORDS_MAX);
  EXPECT_ABORTS(declare_global_variable(*cx, "MORE", &cx->type_integer));
  EXPECT_EQ(first_message_line(), "error: insufficient data space");
}

TEST_F(SymbolsTest, ImplicitGlobalPastTheDataLimitIsRejected) {
  cx->image.data_words = DATA_WORDS_MAX - 1;
  EXPECT_EQ(declare_implicit_variable(*cx, "X")->address, DATA_WORDS_MAX - 1);
  EXPECT_ABORTS(declare_implicit_variable(*cx, "Y"));
  EXPECT_EQ(first_message_line(), "error: insufficient data space");
}

TEST_F(SymbolsTest, LocalsStartAtFrameOffsetThreeWithArrayHeadersSetUpInCode) {
  Symbol function{};
  cx->scopes.current_function = &function;
  Symbol* a = declare_local_variable(*cx, "A", array_of(&cx->type_integer, 4));
  Symbol* x = declare_local_variable(*cx, "X", &cx->type_integer);
  Symbol* y = declare_implicit_variable(*cx, "Y$");
  EXPECT_EQ(a->address, 5);
  EXPECT_EQ(x->address, 9);
  EXPECT_EQ(y->address, 10);
  EXPECT_EQ(y->type, &cx->type_string);
  EXPECT_EQ(cx->scopes.frame_words, 8);
  EXPECT_EQ(find_symbol(cx->scopes.locals, "x"), x);
  const uint8_t expected[] = {OP_LIT, 4, 0, OP_LSET, 3, OP_LIT, 4, 0, OP_LSET, 4};
  ASSERT_EQ(code_offset(cx->code), 10);
  EXPECT_TRUE(std::equal(expected, expected + 10, cx->code.bytes));
}

TEST_F(SymbolsTest, RoutineSignatureHoldsTheResultSlotFirst) {
  add_routine(*cx, "MID$", "sii", "s", 4);
  add_routine(*cx, "TILES", "B", "", 23);
  Symbol* mid = find_symbol(cx->scopes.globals, "mid$");
  ASSERT_NE(mid, nullptr);
  EXPECT_TRUE(is_constant(mid));
  EXPECT_EQ(mid->value, 9);
  EXPECT_EQ(mid->type->kind, TYPE_FUNCTION);
  EXPECT_EQ(mid->type->inner, &cx->type_string);
  const Symbol* slot = mid->type->params.head;
  EXPECT_STREQ(slot->name, "MID$");
  EXPECT_EQ(slot->type, nullptr);
  EXPECT_EQ(slot->next->type, &cx->type_string);
  EXPECT_EQ(slot->next->next->type, &cx->type_integer);
  EXPECT_EQ(slot->next->next->next->type, &cx->type_integer);
  EXPECT_EQ(slot->next->next->next->next, nullptr);
  Symbol* tiles = find_symbol(cx->scopes.globals, "TILES");
  EXPECT_EQ(tiles->value, 47);
  EXPECT_EQ(tiles->type->inner, nullptr);
  EXPECT_EQ(tiles->type->params.head->type, &cx->type_byte_array);
}

TEST_F(SymbolsTest, MalformedRoutineSignaturesAreFatal) {
  EXPECT_ABORTS(add_routine(*cx, "F", "i", "x", 1));
  EXPECT_EQ(captured(), "error: unknown return type: x\n");
  captured().clear();
  EXPECT_ABORTS(add_routine(*cx, "G", "iq", "", 2));
  EXPECT_EQ(captured(), "error: unknown argument type: q\n");
}

TEST_F(SymbolsTest, CompatibilityComparesKindsAndElementKinds) {
  TypeInfo* int_array = array_of(&cx->type_integer, 5);
  TypeInfo* byte_array = array_of(&cx->type_byte, 2, 2);
  TypeInfo* int_function = new_function_type(cx->arena, &cx->type_integer);
  struct Case {
    TypeInfo* actual;
    TypeInfo* formal;
    bool compatible;
  };
  const Case cases[] = {
      {&cx->type_integer, &cx->type_integer, true},
      {&cx->type_integer, &cx->type_byte, true},  // numbers pass to BYTE parameters
      {&cx->type_byte, &cx->type_byte, true},
      {&cx->type_string, &cx->type_integer, false},
      {&cx->type_string, &cx->type_byte, false},
      {&cx->type_integer, &cx->type_string, false},
      {int_array, &cx->type_integer_array, true},  // dimensions are not compared
      {byte_array, &cx->type_byte_array, true},
      {int_array, &cx->type_byte_array, false},
      {byte_array, &cx->type_integer_array, false},
      {&cx->type_integer, &cx->type_integer_array, false},
      {int_function, &cx->type_integer, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(types_compatible(c.actual, c.formal), c.compatible)
        << c.actual->kind << " for " << c.formal->kind;
  free_type(*cx, int_function);
}

TEST_F(SymbolsTest, ReleasingTypesKeepsThePredefinedOnes) {
  TypeInfo* signature = new_function_type(cx->arena, &cx->type_integer);
  add_symbol(cx->arena, signature->params, "P", CLASS_VARIABLE, array_of(&cx->type_byte, 3), 1, 0);
  add_symbol(cx->arena, cx->scopes.globals, "F", CLASS_CONSTANT, signature, 0, 4);
  add_type_name(*cx, "INTEGER", &cx->type_integer);
  free_symbols(*cx, cx->scopes.globals);
  free_type_names(*cx);
  EXPECT_EQ(cx->arena.live_bytes(), 0);
  EXPECT_EQ(cx->type_byte.kind, TYPE_BYTE);
}

TEST_F(SymbolsTest, StringLiteralsArePooledByExactText) {
  StringLiteral* hello = intern_string(*cx, "Hello");
  EXPECT_EQ(intern_string(*cx, "Hello"), hello);
  StringLiteral* upper = intern_string(*cx, "HELLO");
  EXPECT_NE(upper, hello);
  EXPECT_EQ(cx->strings, upper);  // newest first
  EXPECT_EQ(upper->next, hello);
  EXPECT_EQ(hello->length, 5);
  EXPECT_FALSE(hello->placed);
}

TEST_F(SymbolsTest, UnplacedStringReferencesFormAChainPlacedOnesGiveTheAddress) {
  StringLiteral* text = intern_string(*cx, "x");
  EXPECT_EQ(reference_string(*cx, text, 4), 0);
  EXPECT_EQ(reference_string(*cx, text, 9), 4);
  EXPECT_EQ(text->chain, 9);
  text->placed = 1;
  text->address = 0x8010;
  EXPECT_EQ(reference_string(*cx, text, 20), 0x8010);
  EXPECT_EQ(text->chain, 9);
}

}  // namespace
