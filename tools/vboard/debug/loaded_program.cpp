/*
 * Loads a program image with its line map and symbol map, and answers questions about source
 * lines, code addresses and routine names. load must run first: it reads the image, checks each
 * map against the image bytes, builds ranges_ from the line map and then reads the sources those
 * ranges name. The lookups below it work from these results. Only a bad image makes loading fail;
 * a missing or rejected map leaves a note and the program stays usable without it.
 */
#include "loaded_program.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit_data.h"
#include "opcodes.h"

namespace fs = std::filesystem;

namespace {

Status read_bytes(const std::string& path, std::string& bytes) {
  const std::string problem = regular_file_problem(path);
  if (!problem.empty()) return Status::failure(problem);
  std::ifstream file(path, std::ios::binary);
  if (!file) return Status::failure("it cannot be read");
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return Status::success();
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// The same file, where both exist; else the same name.
bool same_file(const std::string& a, const std::string& b) {
  // The error_code overloads report trouble as false instead of throwing. Comparing bare names is
  // left to map_file_named.
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return false;
}

}  // namespace

// Routines start at even addresses; the byte before one may be filler that the
// line map gives to the routine's first line, and which never runs.
bool LoadedProgram::is_padding(size_t address) const {
  const std::vector<uint8_t>& code = image_.code;
  const bool line_starts = address == 0 || line_at(address - 1) != line_at(address);
  return line_starts && address % 2 == 1 && address + 1 < code.size() && code[address + 1] == machine_code::OP_RESERVE &&
         line_at(address + 1) == line_at(address);
}

std::string code_address(size_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%04zx", address);
  return text;
}

// Meant for a fresh object: ranges_ and the two notes are not cleared here, and an empty note is
// what marks a map as accepted.
Status LoadedProgram::load(const std::string& image_path) {
  path_ = image_path;
  std::string bytes;
  const Status read = read_bytes(image_path, bytes);
  if (!read) return Status::failure("cannot open " + image_path + ": " + read.reason());
  bytes_.assign(bytes.begin(), bytes.end());
  std::string reason;
  if (!load_image(bytes_, image_, reason)) return Status::failure(image_path + ": " + reason);

  const std::string map_path = line_map_path_for(image_path);
  std::string text;
  if (!read_bytes(map_path, text)) line_map_note_ = "no line map " + map_path + " beside the image";
  else if (!lines_.load(text, bytes_)) line_map_note_ = "the line map " + map_path + " is not used (it was made for other image bytes)";
  has_lines_ = line_map_note_.empty();

  const std::string sym_path = symbol_map_path_for(image_path);
  if (!read_bytes(sym_path, text)) {
    symbol_map_note_ = "no symbol map " + sym_path + " beside the image";
  } else {
    const Status loaded = symbols_.load(text, bytes_);
    if (!loaded) symbol_map_note_ = "the symbol map " + sym_path + " is not used (" + loaded.reason() + ")";
  }
  has_symbols_ = symbol_map_note_.empty();

  for (size_t address = 0; address < image_.code.size(); address++) {
    const SourceLine* source = line_at(address);
    if (!source || is_padding(address)) continue;
    const bool same_line = !ranges_.empty() && ranges_.back().source->file == source->file &&
                           ranges_.back().source->line == source->line;
    if (same_line && ranges_.back().end == address) ranges_.back().end++;
    else ranges_.push_back(CodeRange{address, address + 1, source});
  }
  read_sources();
  return Status::success();
}

// A map names a source as the compiler was given it: relative to where it
// ran, which is often the image's folder.
void LoadedProgram::read_sources() {
  const fs::path folder = fs::path(path_).parent_path();
  for (const CodeRange& range : ranges_) {
    const std::string& file = range.source->file;
    if (sources_.count(file)) continue;
    // The entry is made before any file is opened, so a source that is not found can still be
    // matched by name and is not searched for again.
    Source& source = sources_[file];
    // The first readable candidate wins: the path as given, then under the image's folder, then
    // the bare file name in that folder.
    for (const fs::path& candidate : {fs::path(file), folder / file, folder / fs::path(file).filename()}) {
      std::string text;
      if (!read_bytes(candidate.string(), text)) continue;
      std::error_code error;
      const fs::path absolute = fs::absolute(candidate, error);
      source.path = error ? candidate.string() : absolute.lexically_normal().string();
      size_t begin = 0;
      // A final newline adds no empty line: "a\nb\n" gives two lines.
      while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        source.lines.push_back(line);
        begin = end + 1;
      }
      break;
    }
  }
}

// An exact or same-file match returns at once; a match on the file name alone is kept as a
// fallback, the last one winning. No match gives an empty string.
std::string LoadedProgram::map_file_named(const std::string& name) const {
  std::string by_name;
  for (const auto& [file, source] : sources_) {
    if (file == name || (!source.path.empty() && same_file(source.path, name))) return file;
    if (file_name_of(file) == file_name_of(name)) by_name = file;
  }
  return by_name;
}

bool LoadedProgram::resolve_line(const std::string& file, int line, SourceLine& found,
                                 std::vector<size_t>& starts) const {
  const SourceLine* best = nullptr;
  for (const CodeRange& range : ranges_)
    if (range.source->file == file && range.source->line >= line && (!best || range.source->line < best->line))
      best = range.source;
  if (!best) return false;
  found = *best;
  starts.clear();
  for (const CodeRange& range : ranges_)
    if (range.source->file == file && range.source->line == best->line) starts.push_back(range.start);
  return true;
}

std::string LoadedProgram::source_text(const std::string& file, int line) const {
  auto source = sources_.find(file);
  if (source == sources_.end() || line < 1 || line > static_cast<int>(source->second.lines.size())) return "";
  return source->second.lines[line - 1];
}

int LoadedProgram::source_line_count(const std::string& file) const {
  auto source = sources_.find(file);
  return source == sources_.end() ? 0 : static_cast<int>(source->second.lines.size());
}

std::string LoadedProgram::source_path(const std::string& file) const {
  auto source = sources_.find(file);
  return source == sources_.end() || source->second.path.empty() ? file : source->second.path;
}

std::string LoadedProgram::routine_name(size_t entry, bool main_code) const {
  if (main_code) return "main";
  const int index = has_symbols_ ? symbols_.function_at_entry(entry, false) : -1;
  return index >= 0 ? symbols_.functions()[index].name : "routine " + code_address(entry);
}
