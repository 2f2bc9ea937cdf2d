// The Windows side of the kit's files: the program's path from the module
// that started the process, temporary files made by GetTempFileName and
// replaced by MoveFileEx.
#include <windows.h>

#include <cstdio>

#include "atomic_file.h"
#include "kit_data.h"

namespace {

// The path in the code page the narrow file functions take it in; false
// when a letter of it has no place there (which the "A" functions would
// have turned into another letter or a "?").
bool narrow_path(const std::wstring& wide, std::string& narrow) {
  UINT code_page = AreFileApisANSI() ? GetACP() : GetOEMCP();
  // UTF-8 holds every letter, and takes neither the flag nor the question.
  DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* lost_letter = code_page == CP_UTF8 ? nullptr : &lost;
  int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, lost_letter);
  if (size <= 0 || lost) return false;
  narrow.assign(size, '\0');
  return WideCharToMultiByte(code_page, flags, wide.data(), length, &narrow[0], size, nullptr, nullptr) == size;
}

std::wstring module_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    // A full buffer means the path may have been cut short.
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring short_form(const std::wstring& path) {
  DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return L"";
  std::wstring buffer(size, L'\0');
  DWORD length = GetShortPathNameW(path.c_str(), &buffer[0], size);
  return length == 0 || length >= size ? L"" : buffer.substr(0, length);
}

}  // namespace

// A kit unpacked into a folder whose name the code page cannot spell is
// still found: through the folder's short name, which every code page can.
std::string program_path() {
  std::wstring wide = module_path();
  std::string narrow;
  if (wide.empty()) return "";
  if (narrow_path(wide, narrow)) return narrow;
  std::wstring short_path = short_form(wide);
  if (!short_path.empty() && narrow_path(short_path, narrow)) return narrow;
  return "";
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
