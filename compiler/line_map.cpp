/*
 * Collects the code address at which each source line starts, then turns these marks into the
 * map's text. mark_source_line has to run before the line's code is emitted, and line_map_text
 * after finish_image, since it reads the final code size and describes the complete image bytes.
 */
#include "line_map.h"

#include <string>

#include "code.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "map_text.h"
#include "scanner.h"

namespace {

std::string file_name_of(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (*at == '/' || *at == '\\') name = at + 1;
  return name;
}

// Paths that differ only in their directories share one entry, as only the file's own name is
// compared.
int file_index(LineMarks& map, const std::string& name) {
  for (size_t i = 0; i < map.files.size(); ++i)
    if (map.files[i] == name) return static_cast<int>(i);
  map.files.push_back(name);
  return static_cast<int>(map.files.size() - 1);
}

std::string map_text(const LineMarks& map, const std::string& image, int code_size) {
  std::string text = "zorvbasic line map 1\n";
  text.reserve(32 * (map.marks.size() + map.files.size()) + 64);  // about a line's length each
  append_image_line(text, image);
  for (const std::string& name : map.files) {
    text += "file ";
    append_escaped_name(text, name);
    text += '\n';
  }
  for (size_t i = 0; i < map.marks.size(); ++i) {
    const LineMark& mark = map.marks[i];
    // A range runs up to the next mark, so string texts written after a function's code fall into
    // the range of its last line.
    const int end = i + 1 < map.marks.size() ? map.marks[i + 1].address : code_size;
    if (end <= mark.address) continue;
    MapLine line(text);
    line.word("code").hex(static_cast<unsigned>(mark.address), 4).hex(static_cast<unsigned>(end), 4);
    line.number(mark.file).number(mark.line);
    line.end();
  }
  return text;
}

}  // namespace

void mark_source_line(CompileContext& cx) {
  if (!cx.scanner.source) return;
  LineMarks& map = cx.line_map;
  const char* path = cx.scanner.source->path;
  if (path != map.last_path) {
    map.last_file = file_index(map, file_name_of(path));
    map.last_path = path;
  }
  // The current function is still in its buffer: with 0x40 bytes in the image and 6 in the buffer,
  // the line starts at 0x46.
  const LineMark mark{cx.image.offset + code_offset(cx.code), map.last_file, cx.scanner.source->line_number};
  if (!map.marks.empty() && map.marks.back().address == mark.address) map.marks.back() = mark;
  else map.marks.push_back(mark);
}

std::string line_map_text(const CompileContext& cx) {
  return map_text(cx.line_map, cx.image.bytes, cx.image.header.code_size);
}
