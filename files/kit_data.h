// Where the kit's programs find their data files (the include folder, the
// palette picture). An installed kit keeps them in share/zorvbasic beside
// the program's own folder, on Linux and Windows alike, so the places are
// worked out from the running program first; the data folder the kit was
// configured for comes last.
#pragma once

#include <string>
#include <vector>

// The running program's own path, or "" when the platform will not tell.
std::string program_path();

// The path without its last component ("" when it has no separator).
std::string directory_of(const std::string& path);
// The path's last component (all of it when it has no separator).
std::string name_of(const std::string& path);
// directory + separator + name.
std::string path_join(const std::string& directory, const std::string& name);

// The data folder of the kit a program at program belongs to:
// <program's folder>/../share/zorvbasic; "" when program is "".
std::string kit_data_dir(const std::string& program);
// The data folder the kit was configured to be installed in; "" when there
// is none (a Windows kit is found from its programs alone).
std::string configured_data_dir();

// Only a regular file is read as a source or an image: a folder cannot be
// read, a device such as /dev/zero never ends and a FIFO waits for a writer.
bool is_regular_file(const std::string& path);
// "" for a regular file; otherwise why it is none: the system's reason when
// there is nothing at path, else "not a regular file".
std::string regular_file_problem(const std::string& path);
// Appends place unless places holds it already.
void add_place(std::vector<std::string>& places, const std::string& place);
// The first regular file among places, or "" when there is none.
std::string first_regular_file(const std::vector<std::string>& places);
// The places for a message, separated by ", ".
std::string list_places(const std::vector<std::string>& places);
