// The Windows side of the kit's files: the program's path from the module
// that started the process, temporary files made by GetTempFileName and
// replaced by MoveFileEx.
#include <windows.h>

#include <cstdio>

#include "atomic_file.h"
#include "kit_data.h"

std::string program_path() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    // A full buffer means the path may have been cut short.
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
}

FILE* create_temporary_beside(const std::string& target, std::string& temporary) {
  std::string folder = directory_of(target);
  if (folder.empty()) folder = ".";
  char name[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "zbt", 0, name) == 0) return nullptr;
  FILE* stream = std::fopen(name, "wb");
  if (!stream) {
    DeleteFileA(name);
    return nullptr;
  }
  temporary = name;
  return stream;
}

bool replace_file(const std::string& temporary, const std::string& target) {
  return MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
