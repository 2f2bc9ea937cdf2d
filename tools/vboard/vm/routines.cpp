/*
 * Turns a routine number into the function that runs it: find_routine picks one of three constant
 * tables, and the row found there holds the function pointer. The functions share one shape,
 * reading arguments from an array with the first at a[0] and returning a Value, which is NOTHING
 * where the row declares no result. They count on the caller to supply the number and kinds of
 * arguments that the row's letters give. What they change lives in the Machine and its Screen, not
 * here.
 */
#include "routines.h"

#include <cstdlib>
#include <string>

using namespace machine_code;

namespace {

// Reads the word as signed 16-bit, so 0xFFFF is -1.
int16_t num(const Value& value) { return static_cast<int16_t>(value.word); }
// Keeps the low 16 bits, so results wrap: ABS of -32768 computes 32768, which is stored as 0x8000
// and reads back as -32768.
Value integer(int result) { return Value{static_cast<uint16_t>(result), false}; }
const Value NOTHING{};

// Built-in routines.
Value abs_(Machine&, const Value* a) { return integer(num(a[0]) < 0 ? -num(a[0]) : num(a[0])); }
// The remainder by n; for n of 0 or less the result is 0, with no division and no number drawn
// from the generator.
Value rnd(Machine& m, const Value* a) {
  return integer(num(a[0]) > 0 ? static_cast<int>(m.next_random() % num(a[0])) : 0);
}
// A negative count gives an empty string, and substr cuts a count beyond the end down to the
// length.
Value left(Machine& m, const Value* a) {
  const std::string s = m.text_of(a[0].word);
  return m.new_string(s.substr(0, num(a[1]) > 0 ? num(a[1]) : 0));
}
Value right(Machine& m, const Value* a) {
  const std::string s = m.text_of(a[0].word);
  const size_t n = num(a[1]) > 0 ? static_cast<size_t>(num(a[1])) : 0;
  // The comparison comes first because size() - n is unsigned and would wrap for a larger n. For
  // "HELLO" and 2 it takes substr(3), "LO".
  return m.new_string(n >= s.size() ? s : s.substr(s.size() - n));
}
// MID$(s, start, length) counts its start from 1; a start before 1 counts as 1.
Value mid(Machine& m, const Value* a) {
  const std::string s = m.text_of(a[0].word);
  const size_t start = num(a[1]) > 1 ? static_cast<size_t>(num(a[1]) - 1) : 0;
  const size_t length = num(a[2]) > 0 ? static_cast<size_t>(num(a[2])) : 0;
  // substr throws when its start lies past the end, hence the test. MID$("HELLO", 2, 3) has start
  // 1 and gives "ELL".
  return m.new_string(start < s.size() ? s.substr(start, length) : "");
}
// Uses the low byte alone: 321 gives the same character as 65.
Value chr(Machine& m, const Value* a) {
  return m.new_string(std::string(1, static_cast<char>(a[0].word & 0xFF)));
}
Value str(Machine& m, const Value* a) { return m.new_string(integer_text(num(a[0]))); }
Value val(Machine& m, const Value* a) { return integer(integer_value(m.text_of(a[0].word))); }
// The cast to uint8_t keeps bytes from 128 up positive where char is signed; an empty string gives
// 0.
Value asc(Machine& m, const Value* a) {
  const std::string s = m.text_of(a[0].word);
  return integer(s.empty() ? 0 : static_cast<uint8_t>(s[0]));
}
Value len(Machine& m, const Value* a) { return integer(static_cast<int>(m.text_of(a[0].word).size())); }

// Routines the virtual board accepts without an effect: no propeller
// co-processor, no cursor position on the display.
Value ignored(Machine&, const Value*) { return NOTHING; }
Value waitforvsync(Machine& m, const Value*) {
  m.wait_vsync();
  return NOTHING;
}
Value gamepad(Machine& m, const Value* a) { return integer(m.gamepad(num(a[0]))); }
Value sound(Machine& m, const Value* a) {
  m.sound(num(a[0]));
  return NOTHING;
}
// The row promises a result, so a fixed 0 is returned instead of NOTHING.
Value prop_result(Machine&, const Value*) { return integer(0); }

Value plot(Machine& m, const Value* a) {
  m.screen().plot(num(a[0]), num(a[1]), num(a[2]));
  return NOTHING;
}
Value line(Machine& m, const Value* a) {
  m.screen().line(num(a[0]), num(a[1]), num(a[2]), num(a[3]), num(a[4]));
  return NOTHING;
}
Value hline(Machine& m, const Value* a) {
  m.screen().hline(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}
Value vline(Machine& m, const Value* a) {
  m.screen().vline(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}
Value clear(Machine& m, const Value* a) {
  m.screen().clear(num(a[0]));
  return NOTHING;
}
Value fillrect(Machine& m, const Value* a) {
  m.screen().fill_rect(num(a[0]), num(a[1]), num(a[2]), num(a[3]), num(a[4]));
  return NOTHING;
}
Value circle(Machine& m, const Value* a) {
  m.screen().circle(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}
// TEXT passes no colour; the screen uses the pen left by the drawing call before it.
Value text(Machine& m, const Value* a) {
  m.screen().text(num(a[0]), num(a[1]), m.text_of(a[2].word));
  return NOTHING;
}
// Drawn at once with the tiles and colour table of that moment, so those must be set beforehand.
Value settilemap(Machine& m, const Value* a) {
  m.screen().set_tile_map(m.array_bytes(a[0].word));
  return NOTHING;
}
Value settiles(Machine& m, const Value* a) {
  m.screen().set_tiles(m.array_bytes(a[0].word));
  return NOTHING;
}
Value setcolortable(Machine& m, const Value* a) {
  m.screen().set_colour_table(m.array_bytes(a[0].word));
  return NOTHING;
}
// Recorded by sprite number and drawn when a frame is put together, so a later call for the same
// number moves the sprite.
Value setsprite(Machine& m, const Value* a) {
  m.screen().set_sprite(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}

Value define_tile_map(Machine& m, const Value* a) {
  m.screen().define_tile_map(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}
Value display_tile_map(Machine& m, const Value* a) {
  m.screen().display_tile_map(num(a[0]), num(a[1]), num(a[2]));
  return NOTHING;
}
Value load_tile(Machine& m, const Value* a) {
  m.screen().load_tile(num(a[0]), m.array_words(a[1].word));
  return NOTHING;
}
Value load_palette(Machine& m, const Value* a) {
  m.screen().load_palette(num(a[0]), m.array_bytes(a[1].word));
  return NOTHING;
}
Value write_tile(Machine& m, const Value* a) {
  m.screen().write_tile(num(a[0]), num(a[1]), num(a[2]), num(a[3]));
  return NOTHING;
}
// The fourth argument is the value returned for a cell outside the map.
Value read_tile(Machine& m, const Value* a) {
  return integer(m.screen().read_tile(num(a[0]), num(a[1]), num(a[2]), num(a[3])));
}

// The position is the routine number: ABS is 0, LEN is 9. The number of rows must equal
// first_library in find_routine.
const Routine BUILT_IN[] = {
    {"ABS", "i", true, abs_},      {"RND", "i", true, rnd},    {"LEFT$", "si", true, left},
    {"RIGHT$", "si", true, right}, {"MID$", "sii", true, mid}, {"CHR$", "i", true, chr},
    {"STR$", "i", true, str},      {"VAL", "s", true, val},    {"ASC", "s", true, asc},
    {"LEN", "s", true, len},
};

// Numbers 10 to 25, in this order. POSITION has no effect but must keep its row, or TEXT and those
// after it would change number.
const Routine KVX[] = {
    {"WAITFORVSYNC", "", false, waitforvsync},
    {"GAMEPAD", "i", true, gamepad},
    {"SOUND", "i", false, sound},
    {"PLOT", "iii", false, plot},
    {"LINE", "iiiii", false, line},
    {"HLINE", "iiii", false, hline},
    {"VLINE", "iiii", false, vline},
    {"CLEAR", "i", false, clear},
    {"FILLRECT", "iiiii", false, fillrect},
    {"CIRCLE", "iiii", false, circle},
    {"POSITION", "ii", false, ignored},
    {"TEXT", "iis", false, text},
    {"SETTILEMAP", "B", false, settilemap},
    {"SETTILES", "B", false, settiles},
    {"SETCOLORTABLE", "B", false, setcolortable},
    {"SETSPRITE", "iiii", false, setsprite},
};

// Numbers 10 to 21, overlapping the other library: 13 is PROP_16 here and PLOT there.
const Routine ZORVANDEL[] = {
    {"PROP", "i", false, ignored},
    {"PROP_8", "ii", false, ignored},
    {"PROP_8_8", "iii", false, ignored},
    {"PROP_16", "ii", false, ignored},
    {"PROP_RESULT", "", true, prop_result},
    {"GFX_DEFINE_TILE_MAP", "iiii", false, define_tile_map},
    {"GFX_DISPLAY_TILE_MAP", "iii", false, display_tile_map},
    {"GFX_SET_TERM_TILE_MAP", "i", false, ignored},
    {"GFX_LOAD_TILE", "iI", false, load_tile},
    {"GFX_LOAD_PALETTE", "iB", false, load_palette},
    {"GFX_WRITE_TILE", "iiii", false, write_tile},
    {"GFX_READ_TILE", "iiii", true, read_tile},
};

// N is deduced from the array, so the bound follows the table when rows are added. Negative
// indexes are refused before the cast, which would make them huge.
template <size_t N>
const Routine* pick(const Routine (&table)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? &table[index] : nullptr;
}

}  // namespace

// Number 12 for TARGET_KVX becomes index 2, SOUND. A negative number goes to the built-ins, where
// pick returns nullptr; a target with no library still has the built-ins.
const Routine* find_routine(int target, int number) {
  const int first_library = 10;  // library routines are numbered after the ten built-ins
  if (number < first_library) return pick(BUILT_IN, number);
  if (target == TARGET_KVX) return pick(KVX, number - first_library);
  if (target == TARGET_ZORVANDEL) return pick(ZORVANDEL, number - first_library);
  return nullptr;
}
