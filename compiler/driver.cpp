#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "image.h"
#include "kit_data.h"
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

// A folder that takes no new files (a system folder such as the installed
// examples, a read-only medium) is named with the way out.
std::string folder_hint(const std::string& output_path) {
  std::string folder = directory_of(output_path);
  if (folder.empty()) folder = ".";
#ifdef _WIN32
  bool refused = _access(folder.c_str(), 2) != 0 && errno == EACCES;
#else
  bool refused = access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
#endif
  if (!refused) return "";
  return "\n  the folder '" + folder +
         "' takes no new files: copy the source to a folder you can write to and compile it there";
}

// Why a source cannot be read: not there, no regular file, or what the system says.
std::string source_problem(const char* path) {
  std::string problem = regular_file_problem(path);
  if (!problem.empty()) return problem;
  FILE* file = std::fopen(path, "r");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  return "unknown reason";
}

// The image and its map go in together or not at all; a failure names the
// file and the system's reason under the message of the file that failed.
// An image without a target is still written, as the compile reports it,
// but gets no map: nothing can run it.
void write_outputs(const CompileContext& cx, const char* output_path) {
  std::vector<FileOutput> outputs = {{output_path, cx.image}};
  if (cx.header.target != TARGET_NONE) outputs.push_back({with_extension(output_path, ".map"), line_map_text(cx)});
  OutputFailure failure;
  const Status written = write_all_or_none(outputs, &failure);
  if (written) return;
  if (failure.index == 1) fatal_error_noting(written.reason(), "error writing line map file: %s", outputs[1].path.c_str());
  if (failure.stage == OutputStage::CREATE)
    fatal_error_noting(written.reason() + folder_hint(output_path), "creating output file: %s", output_path);
  fatal_error_noting(written.reason(), "error writing function to output file");
}

void compile_source(CompileContext& cx, const char* source_path, const char* output_path) {
  open_image(cx);
  add_type_name(cx, "INTEGER", &cx.type_integer);
  add_type_name(cx, "BYTE", &cx.type_byte);
  add_type_name(cx, "STRING", &cx.type_string);
  declare_builtin_routines(cx);
  if (!open_source(cx, source_path))
    fatal_error_noting(std::string(source_path) + ": " + source_problem(source_path), "opening '%s'", source_path);

  while (read_line(cx)) {
    int token = next_token(cx);
    if (token == TOK_EOL) continue;
    mark_source_line(cx);
    compile_statement(cx, token);
  }
  finish_statements(cx);
  apply_heap_defaults(cx);
  finish_image(cx);
  write_outputs(cx, output_path);
  if (cx.header.target == TARGET_NONE)
    fatal_error("target unknown, please add an OPTION target = [ kvx | zorvandel ] to your source file");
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
  tracked_free_all();
}

// The folder a program built into a build tree takes its include folder
// from: the parent of the program's own folder, one level higher for a
// Release or Debug build folder.
std::string build_tree_kit(const std::string& program) {
  std::string folder = directory_of(program);
  std::string kit = directory_of(folder);
  std::string folder_name = name_of(folder);
  if (folder_name == "Release" || folder_name == "Debug") kit = directory_of(kit);
  return kit;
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

std::vector<std::string> include_places_for(const std::string& name) {
  return include_places_in_kit(program_path(), configured_data_dir(), name);
}

std::vector<std::string> include_places_in_kit(const std::string& program,
                                               const std::string& configured_dir,
                                               const std::string& name) {
  std::vector<std::string> places;
  if (!program.empty()) {
    add_place(places, path_join(path_join(kit_data_dir(program), "include"), name));
    add_place(places, path_join(path_join(build_tree_kit(program), "include"), name));
  }
  if (!configured_dir.empty()) add_place(places, path_join(path_join(configured_dir, "include"), name));
  return places;
}
