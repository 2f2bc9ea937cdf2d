/*
 * Declares the routines and constants a program can use and carries out the target and heap
 * options. The built-in routines are declared on their own; those of a board come in only when
 * set_target picks it. Target and heap numbers go straight into cx.image.header, where they wait
 * until finish_image encodes it.
 */
#include "runtime.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "context.h"
#include "diag.h"
#include "scanner.h"
#include "symbols.h"

using namespace bytecode;

namespace {

// args and result are signatures for add_routine with one letter a value: LEFT$ has "si" and "s",
// taking a string and an integer and giving a string.
struct RoutineRow {
  const char* name;
  const char* args;
  const char* result;
  int number;
};

struct ConstantRow {
  const char* name;
  int value;
};

const RoutineRow builtin_routines[] = {
    {"ABS", "i", "i", 0},   {"RND", "i", "i", 1},   {"LEFT$", "si", "s", 2},
    {"RIGHT$", "si", "s", 3}, {"MID$", "sii", "s", 4}, {"CHR$", "i", "s", 5},
    {"STR$", "i", "s", 6},  {"VAL", "s", "i", 7},   {"ASC", "s", "i", 8},
    {"LEN", "s", "i", 9},
};

const RoutineRow kvx_routines[] = {
    {"WAITFORVSYNC", "", "", 10}, {"GAMEPAD", "i", "i", 11}, {"SOUND", "i", "", 12},
    {"PLOT", "iii", "", 13},      {"LINE", "iiiii", "", 14}, {"HLINE", "iiii", "", 15},
    {"VLINE", "iiii", "", 16},    {"CLEAR", "i", "", 17},    {"FILLRECT", "iiiii", "", 18},
    {"CIRCLE", "iiii", "", 19},   {"POSITION", "ii", "", 20}, {"TEXT", "iis", "", 21},
    {"SETTILEMAP", "B", "", 22},  {"SETTILES", "B", "", 23}, {"SETCOLORTABLE", "B", "", 24},
    {"SETSPRITE", "iiii", "", 25},
};

const ConstantRow zorvandel_constants[] = {
    {"COLOR_BLACK", 2}, {"COLOR_WHITE", 7}, {"COLOR_RED", 94},
    {"COLOR_GREEN", 174}, {"COLOR_BLUE", 14},
};

// These numbers overlap those of the other board: 10 is WAITFORVSYNC there and PROP here. A number
// from 10 up therefore has a meaning only together with the header's target.
const RoutineRow zorvandel_routines[] = {
    {"GFX_DEFINE_TILE_MAP", "iiii", "", 15}, {"GFX_DISPLAY_TILE_MAP", "iii", "", 16},
    {"GFX_SET_TERM_TILE_MAP", "i", "", 17},  {"GFX_LOAD_TILE", "iI", "", 18},
    {"GFX_LOAD_PALETTE", "iB", "", 19},      {"GFX_WRITE_TILE", "iiii", "", 20},
    {"GFX_READ_TILE", "iiii", "i", 21},      {"PROP", "i", "", 10},
    {"PROP_8", "ii", "", 11},                {"PROP_8_8", "iii", "", 12},
    {"PROP_16", "ii", "", 13},               {"PROP_RESULT", "", "i", 14},
};

// The array is taken by reference so that its length is deduced; a new row needs no count changed.
template <size_t N>
void declare_routines(CompileContext& cx, const RoutineRow (&rows)[N]) {
  for (const RoutineRow& row : rows) add_routine(cx, row.name, row.args, row.result, row.number);
}

// The heap, its handle table and the runtime's 24 bytes of bookkeeping
// must fit the board's 16-bit memory; the board's image loader holds images
// to the same rule.
constexpr long HEAP_BOOKKEEPING_BYTES = 24;
constexpr long MEMORY_BYTES = 0x10000;

// The limit itself is allowed: 65472 bytes with 20 handles need 65472 + 40 + 24 = 65536 and fit.
// No heap goes only with no handles.
bool heap_fits(long bytes, long handles) {
  if (bytes == 0) return handles == 0;
  return bytes > 0 && handles >= 0 && bytes + 2 * handles + HEAP_BOOKKEEPING_BYTES <= MEMORY_BYTES;
}

}  // namespace

void declare_builtin_routines(CompileContext& cx) { declare_routines(cx, builtin_routines); }

// Takes a name, an equals sign and a quoted value, such as heap = "2048:100". The name is matched
// without regard to letter case.
void compile_option(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  std::string key = cx.scanner.token_text;  // the value's scan overwrites token_text
  expect_token(cx, '=');
  expect_token(cx, TOK_STRING);
  if (same_name(key.c_str(), "target")) set_target(cx, cx.scanner.token_text);
  else if (same_name(key.c_str(), "heap")) set_heap(cx, cx.scanner.token_text);
  else compile_error(cx, "unknown option: %s", key.c_str());
}

void set_target(CompileContext& cx, const char* name) {
  if (same_name(name, "kvx")) {
    declare_routines(cx, kvx_routines);
    cx.image.header.target = TARGET_KVX;
  } else if (same_name(name, "zorvandel")) {
    for (const ConstantRow& row : zorvandel_constants) add_constant(cx, row.name, row.value);
    declare_routines(cx, zorvandel_routines);
    cx.image.header.target = TARGET_ZORVANDEL;
  } else {
    compile_error(cx, "unknown runtime: %s", name);
  }
}

// Both numbers are read as strtol reads them; values the header cannot
// carry are refused rather than cut to 16 bits.
void set_heap(CompileContext& cx, const char* text) {
  long bytes = std::strtol(text, nullptr, 10);
  long handles = 0;
  if (bytes != 0) {
    const char* colon = std::strchr(text, ':');
    // "2048:100" asks for 100 handles, while "2048" alone gets one for every 32 bytes, 64 in all.
    // With zero bytes this step is skipped and handles stays 0.
    handles = colon ? std::strtol(colon + 1, nullptr, 10) : bytes / 32;
  }
  if (!heap_fits(bytes, handles)) compile_error(cx, "heap size out of range: %s", text);
  cx.image.header.heap_bytes = static_cast<uint16_t>(bytes);
  cx.image.header.heap_handles = static_cast<uint16_t>(handles);
  // Set for a size of zero too, so that a program which gives up its heap does not get the default
  // one back.
  cx.heap_given = 1;
}

void apply_heap_defaults(CompileContext& cx) {
  if (cx.heap_given) return;
  cx.image.header.heap_bytes = 1024;
  cx.image.header.heap_handles = 32;
}
