// Public face of the BASIC compiler, used by both front ends: one call compiles
// a source file into an image file, and a few helpers name and classify files.
#pragma once

#include <string>

// Compiles source_path into an image at output_path; listing asks for the
// bytecode listing on standard output. Returns 1 when the image was written
// and no error was reported, 0 otherwise (the report went to the message output).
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

// Where the kit keeps an include file of this name; the name itself when the
// program's own location is unknown.
std::string include_path_for(const std::string& name);
// The same for a program at program_path: the include directory beside the
// program's directory (one level higher for a Release or Debug build folder),
// or installed_dir when only that one holds the file.
std::string include_path_in_kit(const std::string& program_path, const std::string& installed_dir,
                                const std::string& name);
