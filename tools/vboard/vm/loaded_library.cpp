/*
 * Keeps one dlopen handle, null while nothing is open, and turns loader failures into Status
 * values.
 */
#include "loaded_library.h"

#include <dlfcn.h>

LoadedLibrary::~LoadedLibrary() { close(); }

Status LoadedLibrary::open(const char* soname, const std::string& needed_for) {
  if (handle_) return Status::success();
  // RTLD_NOW resolves undefined functions here, so a missing one fails the open, not a later call.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    return Status::failure(needed_for + " (" + soname + "): " + (why ? why : "it cannot be loaded"));
  }
  soname_ = soname;
  return Status::success();
}

void LoadedLibrary::close() {
  if (handle_) dlclose(handle_);
  // Lets open() load again and stops a second dlclose.
  handle_ = nullptr;
}

Status LoadedLibrary::find_address(const char* name, void*& address) const {
  address = handle_ ? dlsym(handle_, name) : nullptr;
  if (!address) return Status::failure(soname_ + " has no function " + name);
  return Status::success();
}
