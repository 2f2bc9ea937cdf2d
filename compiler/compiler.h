// Public face of the BASIC compiler, used by both front ends: one call compiles
// a source file into an image file, and a few helpers name and classify files.
#pragma once

#include <string>
#include <vector>

// Compiles source_path into an image at output_path; listing asks for the
// bytecode listing on standard output. Returns 1 when the image was written
// and no error was reported, 0 otherwise (the report went to the message output).
// The image takes output_path's place only once it is complete, so a failed
// compilation leaves whatever was there before.
int compile_file(const char* source_path, const char* output_path, int listing);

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
