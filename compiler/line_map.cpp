#include "line_map.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "code.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "scanner.h"

namespace {

// CRC-32 as zip files use it (reflected polynomial 0xEDB88320).
uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string file_name_of(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (*at == '/' || *at == '\\') name = at + 1;
  return name;
}

int file_index(LineMarks& map, const std::string& name) {
  for (size_t i = 0; i < map.files.size(); ++i)
    if (map.files[i] == name) return static_cast<int>(i);
  map.files.push_back(name);
  return static_cast<int>(map.files.size() - 1);
}

std::string map_text(const LineMarks& map, const std::string& image, int code_size) {
  char line[96];
  std::snprintf(line, sizeof line, "image %zu %08x\n", image.size(), static_cast<unsigned>(crc32_of(image)));
  std::string text = std::string("zorvbasic line map 1\n") + line;
  for (const std::string& name : map.files) text += "file " + name + "\n";
  for (size_t i = 0; i < map.marks.size(); ++i) {
    const LineMark& mark = map.marks[i];
    const int end = i + 1 < map.marks.size() ? map.marks[i + 1].address : code_size;
    if (end <= mark.address) continue;
    std::snprintf(line, sizeof line, "code %04x %04x %d %d\n", mark.address, end, mark.file, mark.line);
    text += line;
  }
  return text;
}

}  // namespace

void mark_source_line(CompileContext& cx) {
  if (!cx.source) return;
  LineMarks& map = cx.line_map;
  const LineMark mark{cx.image_offset + code_offset(cx), file_index(map, file_name_of(cx.source->path)),
                      cx.source->line_number};
  if (!map.marks.empty() && map.marks.back().address == mark.address) map.marks.back() = mark;
  else map.marks.push_back(mark);
}

std::string line_map_text(const CompileContext& cx) {
  return map_text(cx.line_map, cx.image, cx.header.code_size);
}
