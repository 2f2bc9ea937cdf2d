#include "vm.h"

int vm_run_image(const std::vector<uint8_t>&, VmConsole&, const VmOptions&, std::string& error) {
  error = "bytecode machine not built yet";
  return 1;
}

int vm_run_file_on_host(const std::string&, const VmOptions&) {
  return 1;
}
