// Palette lookup. The program's own folder comes from the running program,
// so an installed kit (wherever it was put) and a build tree both find their
// palette from any working directory.
#include "palette_file.h"

#include "kit_data.h"

const char* const DEFAULT_PALETTE_NAME = "kvx_default_NTSC_palette_192x1.bmp";

std::vector<std::string> palette_places(const std::string& name) {
  if (!directory_of(name).empty()) return {name};
  std::vector<std::string> places;
  std::string program = program_path();
  if (!program.empty()) {
    add_place(places, path_join(kit_data_dir(program), name));
    add_place(places, path_join(directory_of(program), name));
  }
  add_place(places, name);
  add_place(places, path_join(configured_data_dir(), name));
  return places;
}
