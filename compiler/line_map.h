// The line map written beside the image ("prog.map" beside "prog.bai"): for
// every range of code addresses, the source file and line it was compiled
// from, so that the virtual board can name the line of a run-time error. The
// image itself stays as boards read it; the map names its image by the image's
// size and CRC-32, so a map left from an older compile is not believed.
//
// The text, line by line:
//   zorvbasic line map 1
//   image SIZE CRC32          (decimal size, eight hex digits)
//   file NAME                 (numbered from 0 in this order; the file's own name)
//   code START END FILE LINE  (hex addresses, END not included; FILE and LINE decimal)
#pragma once

#include <string>
#include <vector>

struct CompileContext;

struct LineMark {
  int address;  // image code address where the line's code starts
  int file;     // index in LineMap::files
  int line;
};

struct LineMap {
  std::vector<std::string> files;
  std::vector<LineMark> marks;  // in address order; a line without code gives way to the next
};

// Notes that the statement about to be compiled starts at the current code address.
void mark_source_line(CompileContext& cx);
// Writes the map of a finished image (through a temporary file, so a failure
// leaves no part of a map); a failure is a fatal error.
void write_line_map(CompileContext& cx, const char* image_path);
// The map's path for an image path: the extension replaced by ".map".
std::string line_map_path_for(const std::string& image_path);
