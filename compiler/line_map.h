// The line map written beside the image ("prog.map" beside "prog.bai"): for
// every range of code addresses, the source file and line it was compiled
// from, so that the virtual board can name the line of a run-time error. The
// image itself stays as boards read it; the map names its image by the image's
// size and CRC-32, so a map left from an older compile is not believed.
//
// The text, line by line:
//   zorvbasic line map 1
//   image SIZE CRC32          (decimal size, eight hex digits)
//   file NAME                 (numbered from 0 in this order; the file's own name,
//                             escaped as map_text.h says)
//   code START END FILE LINE  (hex addresses, END not included; FILE and LINE decimal)
#pragma once

#include <string>
#include <vector>

struct CompileContext;

struct LineMark {
  int address;  // image code address where the line's code starts
  int file;     // index in LineMarks::files
  int line;
};

// The map as the compiler gathers it; the board's reader, which can be linked
// into the same program, has a LineMap of its own.
struct LineMarks {
  std::vector<std::string> files;
  std::vector<LineMark> marks;  // in address order; a line without code gives way to the next
  // The source of the last mark and its index in files: the lines of one
  // file follow each other, so its name is looked up once per run of them.
  const char* last_path = nullptr;
  int last_file = 0;
};

// Notes that the statement about to be compiled starts at the current code address.
void mark_source_line(CompileContext& cx);
// The text of the map of a finished image, written beside it with the image's
// path and ".map" for the extension.
std::string line_map_text(const CompileContext& cx);
