// The Windows side of the kit's files: the program's path from the module
// that started the process, temporary files created exclusively, flushed by
// FlushFileBuffers and replaced by MoveFileEx written through.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "kit_data.h"
#include "output_platform.h"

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

// The reason of the last failed Windows call, in the system's words.
std::string last_error_reason() {
  char* text = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, GetLastError(), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length ? std::string(text, length) : "unknown reason";
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason;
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

Status create_temporary(const std::string& target, const std::string& prefix, int& descriptor,
                        std::string& temporary) {
  std::string folder = directory_of(target);
  if (folder.empty()) folder = ".";
  const std::string stem = path_join(folder, prefix + std::to_string(_getpid()) + "-");
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string name = stem + std::to_string(GetTickCount() % 100000 + attempt);
    descriptor = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      temporary = name;
      return Status::success();
    }
    if (errno != EEXIST) break;
  }
  return Status::failure(system_reason());
}

Status open_for_writing(const std::string& path, int& descriptor) {
  descriptor = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  return descriptor < 0 ? Status::failure(system_reason()) : Status::success();
}

Status write_bytes(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t piece = bytes.size() - done < 0x40000000u ? bytes.size() - done : 0x40000000u;
    int count = _write(descriptor, bytes.data() + done, static_cast<unsigned>(piece));
    if (count <= 0) return Status::failure(count < 0 ? system_reason() : std::strerror(ENOSPC));
    done += static_cast<size_t>(count);
  }
  return Status::success();
}

void start_flush(int) {}

Status flush_to_disk(int descriptor) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return FlushFileBuffers(handle) ? Status::success() : Status::failure(last_error_reason());
}

Status close_file(int descriptor) {
  return _close(descriptor) == 0 ? Status::success() : Status::failure(system_reason());
}

Status move_into_place(const std::string& temporary, const std::string& target) {
  return MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? Status::success()
             : Status::failure(last_error_reason());
}

bool link_file(const std::string& existing, const std::string& second_name) {
  return CreateHardLinkA(second_name.c_str(), existing.c_str(), nullptr) != 0;
}

// MoveFileEx has written the rename through already.
void flush_folder(const std::string&) {}

void remove_file(const std::string& path) { DeleteFileA(path.c_str()); }

int current_process_id() { return _getpid(); }

bool process_exists(int process_id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

std::string system_reason() { return std::strerror(errno); }
