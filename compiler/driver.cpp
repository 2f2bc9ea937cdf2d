/*
 * Runs a compilation from source text to image, listing, maps and diagnostics, and wraps that for
 * files on disk. compile_source owns the context for one run, drives the statement loop and turns
 * thrown errors into entries of the result, so callers look at the result's ok flag and
 * diagnostics. compile_file reads the source, calls it, writes the image and maps as one group and
 * prints the reports. The rest works out file names, extensions and the folders searched for
 * include files.
 */
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <utility>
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
#include "symbol_map.h"
#include "whole_file.h"

using namespace bytecode;

// Expects a context whose fields are all zero and sets only what must differ, such as the two -1
// values. The array types point at element types inside the same record, so the context must stay
// at its address afterwards.
void init_context(CompileContext& cx, int listing) {
  cx.read = disk_reader();
  cx.type_integer.kind = TYPE_INTEGER;
  cx.type_byte.kind = TYPE_BYTE;
  cx.type_string.kind = TYPE_STRING;
  cx.type_integer_array.kind = TYPE_ARRAY;
  cx.type_integer_array.inner = &cx.type_integer;
  cx.type_byte_array.kind = TYPE_ARRAY;
  cx.type_byte_array.inner = &cx.type_byte;
  cx.blocks.top = -1;
  clear_code(cx.code);
  cx.listing = listing;
  cx.map_scope = -1;
  cx.symbol_info.functions.push_back(FunctionInfo());  // the main code
}

namespace {

// The type names and builtin routines are declared before the first line is read, so that
// statements can use them from the start. An error anywhere in here leaves by CompileAborted, and
// the closing steps are then skipped.
void compile_text(CompileContext& cx, const std::string& source_name, std::string_view text) {
  open_image(cx);
  add_type_name(cx, "INTEGER", &cx.type_integer);
  add_type_name(cx, "BYTE", &cx.type_byte);
  add_type_name(cx, "STRING", &cx.type_string);
  declare_builtin_routines(cx);
  push_source_text(cx, source_name.c_str(), text);

  while (read_line(cx)) {
    int token = next_token(cx);
    // A line without a statement is passed over before mark_source_line, so it gets no mark of its
    // own.
    if (token == TOK_EOL) continue;
    mark_source_line(cx);
    compile_statement(cx, token);
  }
  finish_statements(cx);
  apply_heap_defaults(cx);
  finish_image(cx);
}

// Called only after a successful compilation, just before the leak check: whatever the arena still
// counts as live after this is reported as a leak.
void release_tables(CompileContext& cx) {
  free_type_names(cx);
  free_symbols(cx, cx.scopes.globals);
  free_symbols(cx, cx.scopes.locals);
  free_strings(cx);
  close_sources(cx);
  free_source_names(cx);
}

// Makes the record without throwing, for failures found outside the try block or in its handlers.
Diagnostic fatal_report(const std::string& message, const std::string& note = std::string()) {
  Diagnostic report;
  report.message = message;
  if (!note.empty()) report.notes.push_back(plain_note(note));
  return report;
}

// A folder that takes no new files (a system folder such as the installed
// examples, a read-only medium) is named with the way out; "" for another cause.
std::string folder_hint(const std::string& output_path) {
  std::string folder = directory_of(output_path);
  // An output name without a folder part goes to the current folder.
  if (folder.empty()) folder = ".";
#ifdef _WIN32
  // Mode 2 asks for write permission. errno is looked at only after the call has failed, and
  // another cause, such as a folder that does not exist, gives no hint.
  bool refused = _access(folder.c_str(), 2) != 0 && errno == EACCES;
#else
  // EROFS is the answer for a file system mounted read-only, which is refused whatever the
  // permission bits say.
  bool refused = access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
#endif
  if (!refused) return "";
  return "the folder '" + folder + "' takes no new files: copy the source to a folder you can write to and compile it there";
}

// The image and its maps go in together or not at all; a failure names the
// file and the system's reason under the message of the file that failed.
// An image without a target is still written, as the compile reports it,
// but gets no maps: nothing can run it.
// The maps move into the outputs: nothing reads them after the write.
Status write_outputs(CompileResult& result, const char* output_path, Diagnostic& failure_report) {
  // The order matters: failure.index is matched below against 0 for the image, 1 for the line map
  // and 2 for the symbol map.
  std::vector<FileOutput> outputs;
  outputs.reserve(3);
  outputs.push_back({output_path, std::string(result.image.begin(), result.image.end())});
  if (result.ok) {
    outputs.push_back({with_extension(output_path, ".map"), std::move(result.line_map)});
    outputs.push_back({with_extension(output_path, ".sym"), std::move(result.symbol_map)});
  }
  OutputFailure failure;
  const Status written = write_all_or_none(outputs, &failure);
  if (written) return written;
  if (failure.index == 1)
    failure_report = fatal_report("error writing line map file: " + outputs[1].path, written.reason());
  else if (failure.index == 2)
    failure_report = fatal_report("error writing symbol map file: " + outputs[2].path, written.reason());
  else if (failure.stage == OutputStage::CREATE) {
    // Only a failure to create the image file gets the folder hint; a failure at another stage
    // says nothing about whether the folder takes new files.
    failure_report = fatal_report(std::string("creating output file: ") + output_path, written.reason());
    std::string hint = folder_hint(output_path);
    if (!hint.empty()) failure_report.notes.push_back(plain_note(hint));
  } else {
    failure_report = fatal_report("error writing function to output file", written.reason());
  }
  return written;
}

void print(const std::string& text) { message_write(text.data(), text.size()); }

// The folder a program built into a build tree takes its include folder
// from: the parent of the program's own folder, one level higher for a
// Release or Debug build folder.
std::string build_tree_kit(const std::string& program) {
  // "/w/build/tool" gives "/w". For "/w/build/Release/tool" the parent of the program's folder is
  // "/w/build", so one more step up is needed to reach "/w".
  std::string folder = directory_of(program);
  std::string kit = directory_of(folder);
  std::string folder_name = name_of(folder);
  if (folder_name == "Release" || folder_name == "Debug") kit = directory_of(kit);
  return kit;
}

}  // namespace

// The arena lists its live blocks as text, one to a line. The loop depends on each line ending in
// a line feed, the last one too, because the next start is taken from the one just found.
Diagnostic leak_warning(const Arena& arena) {
  Diagnostic warning;
  warning.severity = Severity::WARNING;
  warning.message = "memory leak of " + std::to_string(arena.live_bytes()) + " bytes";
  const std::string blocks = arena.live_blocks();
  for (size_t start = 0; start < blocks.size();) {
    size_t end = blocks.find('\n', start);
    warning.notes.push_back(plain_note(blocks.substr(start, end - start)));
    start = end + 1;
  }
  return warning;
}

// The reason is compared as text, so it must be exactly one of these two wordings, with nothing
// such as a file name around it.
bool is_missing_file_reason(const std::string& reason) {
  return reason == "no such file" || reason == std::strerror(ENOENT);
}

SourceReader disk_reader() {
  return [](const std::string& name, std::string& text) {
    return read_whole_file(name, text);
  };
}

// Compile errors and lack of memory inside the try block become diagnostics with ok left false.
// What was produced up to then, such as the listing, is still handed over.
CompileResult compile_source(const std::string& source_name, std::string_view text,
                             const SourceReader& read, const CompileOptions& options) {
  CompileResult result;
  // Value-initialised: the whole record starts as zeros. It and its arena
  // end with this call, whichever way the compilation ends.
  auto cx = std::make_unique<CompileContext>();
  init_context(*cx, options.listing);
  // Replaces the disk reader that init_context has put in, so it has to follow that call.
  cx->read = read;
  reserve_symbol_map(*cx, text.size());
  try {
    compile_text(*cx, source_name, text);
    // Copied before the target is checked: a source without a target fails with ok false but still
    // leaves an image, which write_outputs then writes without maps.
    result.image.assign(cx->image.bytes.begin(), cx->image.bytes.end());
    if (cx->image.header.target == TARGET_NONE)
      fatal_error("target unknown, please add an OPTION target = [ kvx | zorvandel ] to your source file");
    result.line_map = line_map_text(*cx);
    result.symbol_map = symbol_map_text(cx->symbol_info, cx->symbol_uses, cx->image.bytes);
    result.ok = true;
  } catch (const CompileAborted& aborted) {
    result.diagnostics.push_back(aborted.diagnostic);
  } catch (const std::bad_alloc&) {
    result.diagnostics.push_back(fatal_report("insufficient memory"));
  }
  // These moves stand after the handlers so that a failed compilation delivers its listing and
  // symbols too. The maps were made from symbol_info above, before it is moved away here.
  result.listing = std::move(cx->listing_text);
  result.size_report = std::move(cx->size_report);
  result.symbols = std::move(cx->symbol_info);
  if (options.symbol_uses) attach_uses(result.symbols, cx->symbol_uses);
  // An abandoned compilation leaves its records unfreed by design of the throw, so only a
  // completed one is checked for leaks. A leak is a warning and does not change ok.
  if (result.ok) {
    release_tables(*cx);
    if (cx->arena.live_bytes() > 0) result.diagnostics.push_back(leak_warning(cx->arena));
  }
  return result;
}

// Returns 1 for success and 0 for failure, the reverse of a process exit code.
int compile_file(const char* source_path, const char* output_path, int listing,
                 const DiagnosticRenderer& render) {
  // The listing and the reports leave standard output in large pieces, all
  // of them before this returns, whichever way it returns.
  MessageBatch batch;
  const SourceReader read = disk_reader();
  // Holds the source bytes that compile_source sees only through a view, so it must live until
  // that call is over.
  FileBytes source;
  CompileResult result;
  bool read_failed;
  const Status opened = source.read(source_path, &read_failed);
  if (opened) {
    CompileOptions options;
    options.listing = listing != 0;
    options.symbol_uses = false;  // the symbol map's text is all this needs
    result = compile_source(source_path, source.view(), read, options);
  } else {
    const std::string what = read_failed ? "error reading '" : "opening '";
    result.diagnostics.push_back(
        fatal_report(what + source_path + "'", std::string(source_path) + ": " + opened.reason()));
  }
  // The test is for an image, not for ok, because a compilation that failed for want of a target
  // has one to write.
  if (!result.image.empty()) {
    Diagnostic failure;
    if (!write_outputs(result, output_path, failure)) {
      result.ok = false;
      // A failed write replaces the earlier diagnostics, so the report names the write failure
      // alone.
      result.diagnostics = {failure};
    }
  }
  print(result.listing);
  print(result.size_report);
  // An empty renderer means the console's form.
  for (const Diagnostic& diagnostic : result.diagnostics)
    print(render ? render(diagnostic) : render_diagnostic(diagnostic));
  return result.ok ? 1 : 0;
}

std::string output_name_for(const std::string& source_path) { return with_extension(source_path, ".bai"); }

std::string with_extension(const std::string& path, const std::string& extension) {
  // A dot counts only when no path separator follows it: "prog.bas" with ".map" gives "prog.map",
  // but "dir.d/prog" gives "dir.d/prog.map". The backslash counts as a separator on every
  // platform.
  size_t dot = path.rfind('.');
  bool has_extension = dot != std::string::npos && path.find_first_of("/\\", dot) == std::string::npos;
  return (has_extension ? path.substr(0, dot) : path) + extension;
}

// The dot is part of the result, as the comparisons with ".bas" and ".bai" need; a path without a
// dot gives "".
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

// The places are added in a fixed order: the program's data folder, the build tree, then the
// configured folder. An unknown program path or an empty configured folder adds nothing, so the
// list can be empty. Both are parameters, so the result can be worked out for a program other than
// the running one.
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
