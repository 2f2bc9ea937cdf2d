// Expression parser and code generator, driven directly on a compilation
// record: folded values, tree shapes, type and call errors, and the exact
// instruction bytes the generator emits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code.h"
#include "codegen.h"
#include "core_fixture.h"
#include "diag.h"
#include "expr.h"
#include "runtime.h"
#include "statements.h"
#include "symbols.h"

using namespace bytecode;

namespace {

class FrontExprTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    add_type_name(*cx, "INTEGER", &cx->type_integer);
    add_type_name(*cx, "BYTE", &cx->type_byte);
    add_type_name(*cx, "STRING", &cx->type_string);
    declare_builtin_routines(*cx);
  }

  // Makes text the current line.
  void start_line(const std::string& text) {
    cx->scanner.pushed_token = 0;  // what a failed parse left behind
    open_text(text + "\n");
    ASSERT_EQ(read_line(*cx), 1);
  }

  // Parses the whole line as one expression.
  ParseNode* parse(const std::string& text) {
    start_line(text);
    ParseNode* tree = parse_expr(*cx);
    EXPECT_EQ(next_token(*cx), TOK_EOL) << text;
    return tree;
  }

  // Declares global variables in order, so their word indexes are known.
  void declare(const std::vector<std::string>& names) {
    for (const std::string& name : names) free_tree(resolve_identifier(*cx, name.c_str()));
  }

  std::vector<uint8_t> code() const { return std::vector<uint8_t>(cx->code.bytes, cx->code.next); }

  // The code for the value of an expression.
  std::vector<uint8_t> value_code(const std::string& text) {
    ParseNode* tree = parse(text);
    gen_value(*cx, tree);
    free_tree(tree);
    return code();
  }

  // The code of each line of a small program compiled as statements.
  std::vector<uint8_t> statement_code(const std::string& text) {
    start_line(text);
    compile_statement(*cx, next_token(*cx));
    return code();
  }

  // The error message a text gives, or "" when it parses.
  std::string parse_error(const std::string& text) {
    start_line(text);
    try {
      free_tree(parse_expr(*cx));
    } catch (const CompileAborted& aborted) {
      captured() += render_diagnostic(aborted.diagnostic);
      return first_message_line();
    }
    return "";
  }
};

TEST_F(FrontExprTest, FoldsIntegerArithmeticIn16Bits) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"2 + 3 * 4", 14},       {"7 / 2", 3},           {"-7 / 2", -3},
      {"-7 MOD 2", -1},        {"7 MOD -2", 1},        {"32767 + 1", -32768},
      {"65535", -1},           {"-32768 / -1", -32768}, {"-32768 - 1", 32767},
      {"300 * 300", 24464},    {"(1 + 2) * 3", 9},     {"1 - 2 - 3", -4},
      {"2 * 3 MOD 4", 2},      {"NOT 0", 1},           {"NOT 5", 0},
      {"~0", -1},              {"+5", 5},              {"-(2 - 5)", 3},
      {"'A' + 1", 66},         {"0x7fff + 0x7fff", -2},
  };
  for (const Case& c : cases) {
    ParseNode* tree = parse(c.text);
    ASSERT_TRUE(is_int_constant(tree)) << c.text;
    EXPECT_EQ(tree->value, c.value) << c.text;
    free_tree(tree);
    close_sources(*cx);
  }
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

TEST_F(FrontExprTest, EmitsWhatIsNotFoldedAsWritten) {
  declare({"A", "B", "C", "D"});  // words 0 to 3
  struct Case {
    const char* text;
    std::vector<uint8_t> code;
  };
  const Case cases[] = {
      // Comparisons, bitwise operators and shifts of constants are not folded.
      {"1 < 2", bytes({OP_LIT, 1, 0, OP_LIT, 2, 0, OP_LT})},
      {"6 & 3", bytes({OP_LIT, 6, 0, OP_LIT, 3, 0, OP_BAND})},
      // Only neighbouring constants on the left of a chain fold.
      {"1 + 2 + A", bytes({OP_LIT, 3, 0, OP_GREF, 0, 0, OP_ADD})},
      {"A + 1 + 2", bytes({OP_GREF, 0, 0, OP_LIT, 1, 0, OP_ADD, OP_LIT, 2, 0, OP_ADD})},
      // "^" binds more loosely than "|", which binds more loosely than "&".
      {"3 ^ 1 | 2", bytes({OP_LIT, 3, 0, OP_LIT, 1, 0, OP_LIT, 2, 0, OP_BOR, OP_BXOR})},
      {"A | B & C", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_GREF, 2, 0, OP_BAND, OP_BOR})},
      // NOT binds more tightly than every two-operand operator.
      {"NOT A = B", bytes({OP_GREF, 0, 0, OP_NOT, OP_GREF, 1, 0, OP_EQ})},
      // Comparisons bind more tightly than "&", "+" more tightly than "<<".
      {"A = B & C", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_EQ, OP_GREF, 2, 0, OP_BAND})},
      {"A << 1 + 2", bytes({OP_GREF, 0, 0, OP_LIT, 3, 0, OP_SHL})},
      {"A < B = C >= D", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_LT, OP_GREF, 2, 0, OP_GREF, 3, 0,
                                OP_GE, OP_EQ})},
      {"A - B * C", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_GREF, 2, 0, OP_MUL, OP_SUB})},
      {"(A - B) * C", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_SUB, OP_GREF, 2, 0, OP_MUL})},
      {"-A >> ~B", bytes({OP_GREF, 0, 0, OP_NEG, OP_GREF, 1, 0, OP_BNOT, OP_SHR})},
      {"A / 0", bytes({OP_GREF, 0, 0, OP_LIT, 0, 0, OP_DIV})},
      {"A MOD B", bytes({OP_GREF, 0, 0, OP_GREF, 1, 0, OP_REM})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_code(c.text), c.code) << c.text;
    close_sources(*cx);
    clear_code(cx->code);
  }
}

TEST_F(FrontExprTest, ChoosesStringOperatorsForStrings) {
  declare({"A$", "B$"});
  struct Case {
    const char* text;
    int opcode;
  };
  const Case cases[] = {{"A$ + B$", OP_CAT}, {"A$ = B$", OP_EQS}, {"A$ <> B$", OP_NES},
                        {"A$ < B$", OP_LTS}, {"A$ <= B$", OP_LES}, {"A$ > B$", OP_GTS},
                        {"A$ >= B$", OP_GES}};
  for (const Case& c : cases) {
    EXPECT_EQ(value_code(c.text), bytes({OP_GREFS, 0, 0, OP_GREFS, 1, 0, c.opcode})) << c.text;
    close_sources(*cx);
    clear_code(cx->code);
  }
}

TEST_F(FrontExprTest, OrAndAndHoldAllTheirOperands) {
  ParseNode* tree = parse("1 OR 2 AND 3 AND 4 OR 5");
  ASSERT_EQ(tree->kind, N_OR);
  const ExprCell* first = tree->cells;
  ASSERT_TRUE(is_int_constant(first->node));
  EXPECT_EQ(first->node->value, 1);
  const ExprCell* second = first->next;
  ASSERT_EQ(second->node->kind, N_AND);
  int and_operands = 0;
  for (const ExprCell* cell = second->node->cells; cell; cell = cell->next) {
    EXPECT_EQ(cell->node->value, 2 + and_operands);
    ++and_operands;
  }
  EXPECT_EQ(and_operands, 3);
  ASSERT_NE(second->next, nullptr);
  EXPECT_EQ(second->next->node->value, 5);
  EXPECT_EQ(second->next->next, nullptr);
  free_tree(tree);
}

TEST_F(FrontExprTest, ReportsTypeAndCallErrors) {
  ASSERT_NO_FATAL_FAILURE(set_target(*cx, "zorvandel"));
  declare({"A", "S$"});
  statement_code("DIM arr(3)");
  close_sources(*cx);
  struct Case {
    const char* text;
    const char* error;  // "" when the expression is accepted
  };
  const Case cases[] = {
      {"S$ + 1", "types do not match"},
      {"1 + S$", "types do not match"},
      {"S$ - S$", "expecting a number"},
      {"S$ * 2", "types do not match"},
      {"NOT S$", "types do not match"},
      {"S$ OR 5", "types do not match"},
      {"1 AND S$", "types do not match"},
      {"S$ << 1", "types do not match"},
      {"~S$", "types do not match"},
      {"S$ < 1", "types do not match"},
      {"LEN < 1", "too few arguments"},
      {"ABS(1) = S$", "types do not match"},
      {"arr = 1", "expecting numbers or strings"},
      {"arr + 1", "expecting numbers or strings"},
      {"1 = arr", "types do not match"},
      {"arr(1) + 1", ""},
      {"arr * 2", ""},
      {"1 / 0", "division by zero in constant expression"},
      {"5 MOD (2 - 2)", "division by zero in constant expression"},
      {"RND", "too few arguments"},
      {"RND()", "too few arguments"},
      {"MID$(S$, 1)", "too few arguments"},
      {"ABS(1, 2)", "too many arguments"},
      {"LEN(5)", "wrong argument type"},
      {"LEFT$(S$, S$)", "wrong argument type"},
      {"PROP_RESULT", ""},
      {"PROP_RESULT()", ""},
      {"PROP(1)", "attempt to call a subroutine as a function"},
      {"GFX_LOAD_TILE(1, A)", "attempt to call a subroutine as a function"},
      {"A(1)", "expecting an array"},
      {"UNDECLARED(1)", "expecting an array"},
      {"- -1", "Expecting a primary expression"},
      {"NOT NOT A", "Expecting a primary expression"},
      {"1 +", "Expecting a primary expression"},
      {"(1 + 2", "Expecting '')'', found '<EOL>'"},
      {"ABS(1", "Expecting '')'', found '<EOL>'"},
      {"COLOR_RED + 1", ""},
  };
  for (const Case& c : cases) {
    std::string expected = *c.error ? std::string("error: ") + c.error : "";
    EXPECT_EQ(parse_error(c.text), expected) << c.text;
    close_sources(*cx);
    captured().clear();
  }
}

// The examples of emitted code, with A at word 0, B at 1 and S$ at 2.
TEST_F(FrontExprTest, GeneratesTheDocumentedSequences) {
  EXPECT_EQ(statement_code("A = B + 1"),
            bytes({OP_GREF, 1, 0, OP_LIT, 1, 0, OP_ADD, OP_GSET, 0, 0}));
  close_sources(*cx);
  clear_code(cx->code);
  declare({"S$"});
  EXPECT_EQ(statement_code("A = LEN(S$)"),
            bytes({OP_LIT, 0x13, 0, OP_GREFS, 2, 0, OP_CALL, 1, OP_GSET, 0, 0}));
  close_sources(*cx);
  clear_code(cx->code);
  // BRTSC at 3 branches past GREF B, to 9: offset 9 - (4 + 2) = 3.
  EXPECT_EQ(value_code("A OR B"), bytes({OP_GREF, 0, 0, OP_BRTSC, 3, 0, OP_GREF, 1, 0}));
}

TEST_F(FrontExprTest, ShortCircuitBranchesAllLandAfterTheLastOperand) {
  declare({"X", "Y", "Z"});
  // X at 0, BRTSC at 3 (operand 4), Y at 6, BRTSC at 9 (operand 10), Z at 12, end 15.
  EXPECT_EQ(value_code("X OR Y OR Z"), bytes({OP_GREF, 0, 0, OP_BRTSC, 9, 0, OP_GREF, 1, 0, OP_BRTSC,
                                              3, 0, OP_GREF, 2, 0}));
  close_sources(*cx);
  clear_code(cx->code);
  EXPECT_EQ(value_code("0 AND X"), bytes({OP_LIT, 0, 0, OP_BRFSC, 3, 0, OP_GREF, 0, 0}));
}

TEST_F(FrontExprTest, StoresIntoArrayElementsAfterBaseAndIndexes) {
  struct Case {
    const char* declaration;
    const char* store;
    std::vector<uint8_t> value;  // the value's code
    int opcode;
  };
  // t$ is an implicit global after the array's eight words.
  const Case cases[] = {
      {"DIM m(2, 3)", "m(1, 2) = 5", bytes({OP_LIT, 5, 0}), OP_ASET2},
      {"DIM m(2, 3) AS BYTE", "m(1, 2) = 5", bytes({OP_LIT, 5, 0}), OP_ASET2B},
      {"DIM m$(2, 3)", "m$(1, 2) = t$", bytes({OP_GREFS, 8, 0}), OP_ASET2S},
  };
  for (const Case& c : cases) {
    // Each array is the first global: header at words 0 and 1, base 2.
    cx->image.data_words = 0;
    free_symbols(*cx, cx->scopes.globals);
    statement_code(c.declaration);
    close_sources(*cx);
    EXPECT_EQ(statement_code(c.store),
              joined({bytes({OP_LIT, 2, 0, OP_LIT, 1, 0, OP_LIT, 2, 0}), c.value, bytes({c.opcode})}))
        << c.declaration;
    close_sources(*cx);
    clear_code(cx->code);
  }
}

TEST_F(FrontExprTest, AssignsAndLoadsWholeArraysByTheirBase) {
  statement_code("DIM a(3)");
  close_sources(*cx);
  // The name alone stores with GSET and loads the base with LIT.
  EXPECT_EQ(statement_code("a = 1"), bytes({OP_LIT, 1, 0, OP_GSET, 2, 0}));
  close_sources(*cx);
  clear_code(cx->code);
  EXPECT_EQ(value_code("a"), bytes({OP_LIT, 2, 0}));
}

TEST_F(FrontExprTest, RefusesPlacesThatAreOnlyValues) {
  const char* const texts[] = {"5", "\"s\"", "A + 1", "ABS(1)", "A OR 1", "(A)"};
  for (const char* text : texts) {
    ParseNode* tree = parse(text);
    LvalueDesc place;
    if (std::string(text) == "(A)") {
      // Parentheses do not hide a variable: it stays a place.
      gen_lvalue(*cx, tree, place);
      EXPECT_EQ(place.storage, STORAGE_GLOBAL);
    } else {
      captured().clear();
      EXPECT_ABORTS(gen_lvalue(*cx, tree, place)) << text;
      EXPECT_EQ(first_message_line(), "error: Expecting an lvalue") << text;
    }
    free_tree(tree);
    close_sources(*cx);
    clear_code(cx->code);
  }
}

TEST_F(FrontExprTest, ReleasesEveryNodeOfATree) {
  declare({"S$"});
  free_tree(parse("\"x\""));  // the pool keeps the literal for the image
  close_sources(*cx);
  long before = cx->arena.live_bytes();
  ParseNode* tree = parse("MID$(S$, 1 + ABS(-2), LEN(S$)) + \"x\" = S$ OR 1 AND (2 < 3)");
  close_sources(*cx);
  EXPECT_GT(cx->arena.live_bytes(), before);
  free_tree(tree);
  EXPECT_EQ(cx->arena.live_bytes(), before);
}

}  // namespace
