#include <cstdio>
#include <memory>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "image.h"
#include "line_map.h"
#include "message.h"
#include "runtime.h"
#include "scanner.h"
#include "statements.h"

void init_context(CompileContext& cx, int listing) {
  cx.type_integer.kind = TYPE_INTEGER;
  cx.type_byte.kind = TYPE_BYTE;
  cx.type_string.kind = TYPE_STRING;
  cx.type_integer_array.kind = TYPE_ARRAY;
  cx.type_integer_array.inner = &cx.type_integer;
  cx.type_byte_array.kind = TYPE_ARRAY;
  cx.type_byte_array.inner = &cx.type_byte;
  cx.block_top = -1;
  cx.block_limit = BLOCK_DEPTH_MAX;
  cx.code_next = cx.code;
  cx.code_end = cx.code + CODE_BUFFER_SIZE;
  cx.listing = listing;
}

namespace {

void compile_source(CompileContext& cx, const char* source_path, const char* output_path) {
  open_image(cx, output_path);
  add_type_name(cx, "INTEGER", &cx.type_integer);
  add_type_name(cx, "BYTE", &cx.type_byte);
  add_type_name(cx, "STRING", &cx.type_string);
  declare_builtin_routines(cx);
  if (!open_source(cx, source_path)) fatal_error("opening '%s'", source_path);

  while (read_line(cx)) {
    int token = next_token(cx);
    if (token == TOK_EOL) continue;
    mark_source_line(cx);
    compile_statement(cx, token);
  }
  finish_statements(cx);
  apply_heap_defaults(cx);
  finish_image(cx);
  if (cx.header.target == TARGET_NONE)
    fatal_error("target unknown, please add an OPTION target = [ kvx | zorvandel ] to your source file");
  write_line_map(cx, output_path);
}

void release_tables(CompileContext& cx) {
  free_type_names(cx);
  free_symbols(cx, cx.globals);
  free_symbols(cx, cx.locals);
  free_strings(cx);
  close_sources(cx);
  free_source_names(cx);
}

void abandon(CompileContext& cx) {
  close_sources(cx);
  if (cx.output) fclose(cx.output);
  cx.output = nullptr;
  tracked_free_all();
}

#ifdef _WIN32
constexpr const char* DIRECTORY_SEPARATORS = "\\/";
constexpr const char* INCLUDE_DIRECTORY = "\\include\\";
#else
constexpr const char* DIRECTORY_SEPARATORS = "/";
constexpr const char* INCLUDE_DIRECTORY = "/include/";
#endif

// The running program's own path, or "" when the platform will not tell.
std::string program_path() {
#ifdef _WIN32
  char buffer[1024];
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return "";
  return std::string(buffer, length);
#else
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
    if (length < 0) return "";
    if (static_cast<size_t>(length) < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
#endif
}

// Cuts path at its last separator; returns the part cut off, or false when
// there was no separator.
bool cut_last_component(std::string& path, std::string* cut_off) {
  size_t separator = path.find_last_of(DIRECTORY_SEPARATORS);
  if (separator == std::string::npos) return false;
  if (cut_off) *cut_off = path.substr(separator + 1);
  path.erase(separator);
  return true;
}

bool is_readable(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (file) fclose(file);
  return file != nullptr;
}

}  // namespace

int compile_file(const char* source_path, const char* output_path, int listing) {
  // The listing and the reports leave standard output in large pieces, all
  // of them before this returns, whichever way it returns.
  MessageBatch batch;
  // Value-initialised: the whole record starts as zeros.
  auto cx = std::make_unique<CompileContext>();
  init_context(*cx, listing);
  try {
    compile_source(*cx, source_path, output_path);
  } catch (const CompileAborted&) {
    abandon(*cx);
    return 0;
  }
  release_tables(*cx);
  if (tracked_bytes() > 0) {
    message_printf("warning: memory leak of %d bytes\n", static_cast<int>(tracked_bytes()));
    tracked_report();
  }
  return 1;
}

std::string output_name_for(const std::string& source_path) { return with_extension(source_path, ".bai"); }

std::string with_extension(const std::string& path, const std::string& extension) {
  size_t dot = path.rfind('.');
  bool has_extension = dot != std::string::npos && path.find_first_of("/\\", dot) == std::string::npos;
  return (has_extension ? path.substr(0, dot) : path) + extension;
}

std::string file_extension(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool has_bas_extension(const std::string& path) {
  return same_name(file_extension(path).c_str(), ".bas");
}

bool has_bai_extension(const std::string& path) {
  return same_name(file_extension(path).c_str(), ".bai");
}

std::string include_path_for(const std::string& name) {
  std::string program = program_path();
  if (program.empty()) return name;
  return include_path_in_kit(program, ZORV_DATA_DIR "/include", name);
}

std::string include_path_in_kit(const std::string& program, const std::string& installed_dir,
                                const std::string& name) {
  std::string kit = program;
  cut_last_component(kit, nullptr);  // the program's file name
  std::string directory;
  // A program built into a Release or Debug folder sits one level deeper.
  if (cut_last_component(kit, &directory) && (directory == "Release" || directory == "Debug"))
    cut_last_component(kit, nullptr);
  std::string beside_program = kit + INCLUDE_DIRECTORY + name;
  std::string installed = installed_dir + "/" + name;
  if (!is_readable(beside_program) && is_readable(installed)) return installed;
  return beside_program;
}
