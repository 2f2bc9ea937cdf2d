// Public face of the BASIC compiler. compile_source compiles a text held in
// memory and says everything it found in data (image, maps, reports as
// records); compile_file is the front ends' layer over it that reads the
// source from disk, writes the image and its maps beside each other and
// prints the reports through the message output. A few helpers name and
// classify files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

enum class Severity { ERROR, WARNING, NOTE };

// A cause line of a report.
struct DiagnosticNote {
  std::string message;  // the note's text as the console prints it, without indent
  std::string file;     // "" when the note has no position
  int line = 0;         // 1-based; 0: no position
  int column = 0;       // 1-based, in characters of the source line; 0: unknown
  // The console prints this note between the message and the position lines
  // (the places an INCLUDE looked in), not under them.
  bool above_position = false;
};

struct Diagnostic {
  Severity severity = Severity::ERROR;
  std::string message;      // the text after "error: " (or "warning: ")
  std::string file;         // as the report names it; "" for a report without position
  int line = 0;             // 1-based; 0 for a report without position (fatal errors)
  int column = 0;           // 1-based, in characters of the source line
  int end_column = 0;       // 1-based, exclusive; 0 when unknown
  // The text of the line as the report shows it: the piece of at most 127
  // characters being read, with the line feed it ended in, if any.
  std::string source_line;
  int byte_column = 0;      // column counted in bytes of source_line: where the caret goes
  std::vector<DiagnosticNote> notes;
};

// The report as the console prints it, line feeds included.
std::string render_diagnostic(const Diagnostic& diagnostic);
// The report in the form of gcc's reports, for editors and CI parsers: one
// "FILE:LINE:COLUMN: error: MESSAGE" line, then one "FILE:LINE:COLUMN: note:
// MESSAGE" line per note. A report without a position takes that of its first
// note that has one; a note without a position takes the report's; columns
// count characters from 1 (1 where the column is unknown).
std::string diagnostic_gcc(const Diagnostic& diagnostic);
// The report as one JSON object on one line (without the line feed): severity,
// message, file, line, column, end_column and notes [{message, file, line, column}].
std::string diagnostic_json(const Diagnostic& diagnostic);

// Reads a source file for the compiler. `name` is each place the compiler
// tries, in its order of search; return Status::success() with the text, or a
// failure whose reason says why (a missing file: the reason "no such file").
// An editor passes one that looks in its open buffers first, then on disk.
using SourceReader = std::function<Status(const std::string& name, std::string& text)>;
// The reader compile_file uses: regular files on disk, whole; its reasons
// are the system's ("not a regular file" for a folder, FIFO or device).
SourceReader disk_reader();
// Whether a reader's reason says that nothing is there, as opposed to
// something that cannot be taken: "no such file", or the system's words.
bool is_missing_file_reason(const std::string& reason);

struct SourceSpan {
  std::string file;
  int line = 0;        // 1-based
  int column = 0;      // 1-based, characters
  int end_column = 0;  // exclusive
};

enum class SymbolKind { VARIABLE, ARRAY, CONSTANT, LABEL, PARAMETER, SUB, FUNCTION };

struct SymbolInfo {
  std::string name;           // as written at its declaration
  SymbolKind kind = SymbolKind::VARIABLE;
  // "INTEGER", "BYTE", "STRING" (arrays: the element type; FUNCTION: its
  // result type; LABEL and SUB: "")
  std::string type;
  int dim1 = 0, dim2 = 0;     // arrays: elements per dimension (0 0: unstated / not an array)
  int value = 0;              // constants
  int scope = -1;             // -1: global; else the index of its function in `functions`
  bool global_storage = false;  // true: `address` is a word index of the variable area
  // global: word index; local/parameter: the frame offset as the machine's
  // local-access instructions take it; label: code address; SUB/FUNCTION:
  // the function index
  int address = 0;
  SourceSpan declared;        // where it is declared (first use for implicit ones)
  std::vector<SourceSpan> uses;  // every use of the name, declaration excluded
};

struct FunctionInfo {
  std::string name;            // "" for the main code
  bool returns_value = false;  // FUNCTION (true) or SUB / main code (false)
  std::vector<int> parameters;  // indexes into `symbols`, in order
  int frame_words = 0;
  int code_start = 0, code_end = 0;  // image code addresses, end not included
  SourceSpan declared;
};

struct SymbolTableInfo {
  std::vector<std::string> files;       // every source file, the main file first
  std::vector<FunctionInfo> functions;  // the main code first
  std::vector<SymbolInfo> symbols;
};

struct CompileOptions {
  bool listing = false;  // fill CompileResult::listing
  // fill the uses of CompileResult::symbols (the symbol map's text has them either way)
  bool symbol_uses = true;
};

struct CompileResult {
  bool ok = false;             // no error: the image is complete
  // The .bai bytes. Also present when the only error is the missing target
  // (the image is complete but names no board); empty after any other error.
  std::vector<uint8_t> image;
  std::string line_map;        // the text of NAME.map
  std::string symbol_map;      // the text of NAME.sym
  SymbolTableInfo symbols;     // the same facts as data, for tools in the same process
  std::vector<Diagnostic> diagnostics;
  std::string listing;         // when CompileOptions::listing: as far as the compilation came
  std::string size_report;     // "code size: ..." lines, once the image is complete
};

// Compiles `text` as the file `source_name` (the name reports use). Touches
// no disk except through `read`; no output, no global state: two calls may
// run in two threads at once.
CompileResult compile_source(const std::string& source_name, std::string_view text,
                             const SourceReader& read, const CompileOptions& options);

// Compiles source_path into an image at output_path, with its line map
// (".map") and symbol map (".sym") beside it; listing asks for the bytecode
// listing. The listing, the size report and the reports go through the
// message output, the reports rendered by `render` (the console's text when
// null). Returns 1 when the image was written and no error was reported, 0
// otherwise. The files take their places together and only once complete,
// so a failed compilation leaves whatever was there before.
using DiagnosticRenderer = std::function<std::string(const Diagnostic&)>;
int compile_file(const char* source_path, const char* output_path, int listing,
                 const DiagnosticRenderer& render = nullptr);

// The image name for a source name: the last extension replaced by ".bai"
// ("/" and "\\" both end a directory name).
std::string output_name_for(const std::string& source_path);
// The path with its last extension (or none) replaced by `extension`.
std::string with_extension(const std::string& path, const std::string& extension);

// The text from the last "." to the end of the path, or "" when there is none.
std::string file_extension(const std::string& path);
bool has_bas_extension(const std::string& path);
bool has_bai_extension(const std::string& path);

// Where the kit may keep an include file of this name, in the order to try:
// the installed kit's include folder (share/zorvbasic/include beside the
// running program's folder), the build tree's (include beside the program's
// folder, one level higher for a Release or Debug build folder), and the
// include folder of the data folder the kit was configured for.
std::vector<std::string> include_places_for(const std::string& name);
// The same for a program at program_path ("" when unknown) and a configured
// data folder ("" when there is none).
std::vector<std::string> include_places_in_kit(const std::string& program_path,
                                               const std::string& configured_dir,
                                               const std::string& name);
