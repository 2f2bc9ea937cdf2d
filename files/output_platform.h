// The platform's part of writing outputs (files_posix.cpp, files_win32.cpp):
// plain descriptors, so that the same transaction runs on both.
#pragma once

#include <string>

#include "status.h"

// The kit's temporaries in a target's folder are named
// ".zorv-HHHHHHHH-PID-XXXXXX": HHHHHHHH is a hash of the target's name, PID
// the process that made it, XXXXXX what makes it unique. Short whatever the
// target's name, and enough to tell a stale one of the same target.
// Creates one for target (in the target's folder, with the permissions a new
// file there would get, or the existing file's); its path in temporary.
Status create_temporary(const std::string& target, const std::string& prefix, int& descriptor,
                        std::string& temporary);
// Opens an existing file that is no regular file (a device) to write to it directly.
Status open_for_writing(const std::string& path, int& descriptor);
// Writes all of bytes; the system's reason when it could not.
Status write_bytes(int descriptor, const std::string& bytes);
// Starts writing what the file holds to the disk without waiting for it,
// where the system can, so that the flushes of several files overlap.
void start_flush(int descriptor);
// Flushes what the file holds to the disk.
Status flush_to_disk(int descriptor);
// Closes; a failure to close is a failure to write.
Status close_file(int descriptor);
// Renames temporary over target, replacing an existing file, written through to the disk.
Status move_into_place(const std::string& temporary, const std::string& target);
// Gives the file at existing a second name; false when it cannot (no file
// there, or a file system without hard links).
bool link_file(const std::string& existing, const std::string& second_name);
// Makes the renames in folder durable where the system needs it.
void flush_folder(const std::string& folder);
// Removes a file if it is there.
void remove_file(const std::string& path);
int current_process_id();
// False only when no process with that id runs.
bool process_exists(int process_id);
// The system's reason for the last failure, in its words.
std::string system_reason();
