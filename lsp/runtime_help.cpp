/*
 * Describes the routines, constants and keywords an editor can offer for a target. help_for joins
 * two sources by routine name: the runtime's tables give the number and types of the parameters,
 * routine_texts gives their names and a description. A target comes from a board code or from an
 * OPTION line in the text, and routines_for and constants_for build a new list for it at each
 * call. A pointer from find_routine goes into the list it was given and lasts only as long as that
 * list.
 */
#include "runtime_help.h"

#include <cctype>
#include <cstring>
#include <regex>

#include "scanner.h"

namespace lsp {

namespace {

// parameter_names go by position with the letters of the runtime table's args, so their order must
// follow that table.
struct RoutineText {
  const char* name;
  std::vector<const char*> parameter_names;
  const char* description;
};

// Parameter names and descriptions by routine name; the compiler's tables
// give the types, so a routine missing here still shows its signature.
const RoutineText routine_texts[] = {
    {"ABS", {"value"}, "The absolute value of a number."},
    {"RND", {"limit"}, "A random number from 0 to limit - 1 (0 when limit is not above 0)."},
    {"LEFT$", {"text", "count"}, "The first count characters of text."},
    {"RIGHT$", {"text", "count"}, "The last count characters of text."},
    {"MID$", {"text", "start", "length"}, "length characters of text from start (the first is 1)."},
    {"CHR$", {"code"}, "A one-character string of the character code."},
    {"STR$", {"value"}, "The decimal text of a number."},
    {"VAL", {"text"}, "The number the text starts with."},
    {"ASC", {"text"}, "The code of the first character (0 for an empty string)."},
    {"LEN", {"text"}, "The number of characters of text."},
    {"WAITFORVSYNC", {}, "Waits for the display's next vertical blank."},
    {"GAMEPAD", {"pad"}, "The buttons held on a game pad, one bit each."},
    {"SOUND", {"value"}, "Plays a sound."},
    {"PLOT", {"x", "y", "colour"}, "Sets one pixel."},
    {"LINE", {"x1", "y1", "x2", "y2", "colour"}, "Draws a line from (x1, y1) to (x2, y2)."},
    {"HLINE", {"x", "y", "length", "colour"}, "Draws a horizontal line."},
    {"VLINE", {"x", "y", "length", "colour"}, "Draws a vertical line."},
    {"CLEAR", {"colour"}, "Fills the whole screen with one colour."},
    {"FILLRECT", {"x", "y", "width", "height", "colour"}, "Fills a rectangle with one colour."},
    {"CIRCLE", {"x", "y", "radius", "colour"}, "Draws a circle around (x, y)."},
    {"POSITION", {"column", "row"}, "Moves the text cursor."},
    {"TEXT", {"x", "y", "text"}, "Draws text at a pixel position in the last colour drawn with."},
    {"SETTILEMAP", {"map"}, "Sets the tile map from a BYTE array."},
    {"SETTILES", {"pixels"}, "Sets the tiles' pixels from a BYTE array."},
    {"SETCOLORTABLE", {"colours"}, "Sets the colour table from a BYTE array."},
    {"SETSPRITE", {"number", "x", "y", "tile"}, "Shows a sprite with a tile's picture at (x, y)."},
    {"GFX_DEFINE_TILE_MAP", {"map", "fill", "columns", "rows"},
     "Defines a tile map of columns by rows cells, each holding the tile fill."},
    {"GFX_DISPLAY_TILE_MAP", {"map", "scroll_x", "scroll_y"}, "Shows a tile map, scrolled by pixels."},
    {"GFX_SET_TERM_TILE_MAP", {"map"}, "Makes a tile map the terminal's screen."},
    {"GFX_LOAD_TILE", {"tile", "rows"}, "Loads a tile's pixel rows from an INTEGER array."},
    {"GFX_LOAD_PALETTE", {"palette", "colours"}, "Loads a palette's colours from a BYTE array."},
    {"GFX_WRITE_TILE", {"map", "column", "row", "tile"}, "Puts a tile into a cell of a tile map."},
    {"GFX_READ_TILE", {"map", "column", "row", "outside"},
     "The tile in a cell of a tile map; outside for a cell that is not in the map."},
    {"PROP", {"command"}, "Sends a command to the video co-processor."},
    {"PROP_8", {"command", "value"}, "Sends a command with one byte to the video co-processor."},
    {"PROP_8_8", {"command", "first", "second"},
     "Sends a command with two bytes to the video co-processor."},
    {"PROP_16", {"command", "value"}, "Sends a command with a word to the video co-processor."},
    {"PROP_RESULT", {}, "The video co-processor's last answer."},
};

// Unlike find_routine this match is case-sensitive, so an entry must be spelled as in the
// runtime's table. On null, help_for makes up parameter names and leaves the description empty.
const RoutineText* text_for(const char* name) {
  for (const RoutineText& text : routine_texts)
    if (std::strcmp(text.name, name) == 0) return &text;
  return nullptr;
}

bool same_word(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Makes one parameter per letter of args. Without an entry in routine_texts, args "Bi" gives
// "arg1() AS BYTE" and "arg2 AS INTEGER".
RoutineHelp help_for(const RuntimeRoutine& routine) {
  RoutineHelp help;
  help.name = routine.name;
  const RoutineText* text = text_for(routine.name);
  const size_t count = std::strlen(routine.args);
  for (size_t i = 0; i < count; ++i) {
    // Names beyond args are ignored and letters beyond the names get argN, so the two tables may
    // differ in length.
    std::string name = text && i < text->parameter_names.size() ? text->parameter_names[i]
                                                                 : "arg" + std::to_string(i + 1);
    const char letter = routine.args[i];
    // An upper-case letter means an array. The brackets say so already, so the letter is lowered
    // below to read BYTE, not BYTE array.
    if (std::isupper(static_cast<unsigned char>(letter))) name += "()";
    help.parameters.push_back(name + " AS " + type_of_letter(static_cast<char>(std::tolower(letter))));
  }
  // An empty result marks a subroutine; help.result stays empty and signature() leaves out the AS
  // part.
  if (routine.result[0]) help.result = type_of_letter(routine.result[0]);
  if (text) help.description = text->description;
  return help;
}

}  // namespace

std::string RoutineHelp::signature() const {
  std::string text = name + "(";
  for (size_t i = 0; i < parameters.size(); ++i) text += (i ? ", " : "") + parameters[i];
  text += ")";
  if (!result.empty()) text += " AS " + result;
  return text;
}

std::string type_of_letter(char letter) {
  switch (letter) {
    case 'i': return "INTEGER";
    case 'b': return "BYTE";
    case 's': return "STRING";
    case 'I': return "INTEGER array";
    case 'B': return "BYTE array";
    default: return "?";
  }
}

TargetRuntime runtime_for_board(const std::string& board) {
  if (same_word(board, "za") || same_word(board, "zp")) return TARGET_ZORVANDEL;
  // An unknown or empty code also ends here, so the caller gets a real target and not TARGET_NONE.
  return TARGET_KVX;
}

TargetRuntime runtime_in_text(const std::string& text) {
  // Static, so the pattern is compiled once. With multiline, ^ matches at the start of each line,
  // and OPTION must be the first word there, so one behind a comment sign is not taken. Only
  // letters may stand between the quotes.
  static const std::regex option(R"(^[ \t]*OPTION[ \t]+target[ \t]*=[ \t]*"([A-Za-z]*)\")",
                                 std::regex::icase | std::regex::multiline);
  std::smatch match;
  // Only the first matching line counts: if its name is neither of the two below, the answer is
  // TARGET_NONE even when a later line names one.
  if (!std::regex_search(text, match, option)) return TARGET_NONE;
  if (same_word(match[1].str(), "kvx")) return TARGET_KVX;
  if (same_word(match[1].str(), "zorvandel")) return TARGET_ZORVANDEL;
  return TARGET_NONE;
}

std::vector<RoutineHelp> routines_for(TargetRuntime target) {
  std::vector<RoutineHelp> routines;
  for (const RuntimeRoutine& routine : runtime_routines(TARGET_NONE)) routines.push_back(help_for(routine));
  // The list for TARGET_NONE is already in; without this test it would be added twice.
  if (target != TARGET_NONE)
    for (const RuntimeRoutine& routine : runtime_routines(target)) routines.push_back(help_for(routine));
  return routines;
}

std::vector<ConstantHelp> constants_for(TargetRuntime target) {
  std::vector<ConstantHelp> constants;
  for (const RuntimeConstant& constant : runtime_constants(target))
    constants.push_back({constant.name, constant.value});
  return constants;
}

const RoutineHelp* find_routine(const std::vector<RoutineHelp>& routines, const std::string& name) {
  // The first match wins, so in a list from routines_for a built-in routine goes before a target's
  // routine of the same name.
  for (const RoutineHelp& routine : routines)
    if (same_word(routine.name, name)) return &routine;
  return nullptr;
}

std::vector<std::string> keywords() {
  std::vector<std::string> words;
  // Both loops rely on the order of the scanner's token numbers and include both ends; a token
  // numbered outside the two runs is not offered.
  for (int token = TOK_REM; token <= TOK_INCLUDE; ++token) words.push_back(token_name(token));
  for (int token = TOK_ELSE_IF; token <= TOK_LOOP_UNTIL; ++token) words.push_back(token_name(token));
  return words;
}

}  // namespace lsp
