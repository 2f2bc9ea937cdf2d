// A shared library opened while the program runs, by its run-time name, and
// closed when the object goes: vboard loads the libraries only one option
// needs (the display for --window, libpng for --screen) when that option is
// used, so that a plain run starts fast and runs without them installed.
#pragma once

#include <string>

#include "status.h"

class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Opens the library `soname` (a library already open here stays so);
  // the reason starts with `needed_for`, such as "the window needs the SDL 2 library".
  Status open(const char* soname, const std::string& needed_for);
  bool is_open() const { return handle_ != nullptr; }
  void close();

  // Sets `function` to the open library's function `name`; a failure names it.
  template <typename Function>
  Status find(const char* name, Function& function) const {
    void* address = nullptr;
    const Status found = find_address(name, address);
    function = reinterpret_cast<Function>(address);
    return found;
  }

 private:
  Status find_address(const char* name, void*& address) const;

  void* handle_ = nullptr;
  std::string soname_;
};
