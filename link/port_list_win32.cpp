// Serial ports as Windows reports them: the SERIALCOMM device map, which
// holds one value per present port (kernel device name -> COMn), and the
// COM names the map leaves out that open all the same (a port mapped after
// the system started, as wine's are, or a virtual port's driver that does
// not register).
#include "port_list.h"

#include <windows.h>

#include <algorithm>

namespace {

class RegistryKey {
 public:
  explicit RegistryKey(const char* path) {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The COM numbers Windows hands out; a port beyond them is named otherwise.
const int HIGHEST_COM_NUMBER = 256;

std::vector<SerialPortEntry> mapped_ports() {
  std::vector<SerialPortEntry> ports;
  RegistryKey map("HARDWARE\\DEVICEMAP\\SERIALCOMM");
  DWORD value_count = 0, longest_name = 0, longest_data = 0;
  if (!map.get() || RegQueryInfoKeyA(map.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &value_count, &longest_name, &longest_data, nullptr,
                                     nullptr) != ERROR_SUCCESS)
    return ports;
  // Buffers sized from what the key says it holds, plus the terminators.
  std::vector<char> name(longest_name + 1), data(longest_data + 1);
  for (DWORD index = 0; index < value_count; index++) {
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size() - 1);
    DWORD type = 0;
    if (RegEnumValueA(map.get(), index, name.data(), &name_size, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &data_size) != ERROR_SUCCESS ||
        type != REG_SZ)
      continue;
    data[data_size] = '\0';
    ports.push_back({data.data(), std::string(name.data(), name_size)});
  }
  return ports;
}

// A port that is there: it opens, or it is held open by another program.
bool port_answers(const std::string& name) {
  const std::string path = "\\\\.\\" + name;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return true;
}

}  // namespace

std::vector<SerialPortEntry> list_serial_ports(const std::string&) {
  std::vector<SerialPortEntry> ports = mapped_ports();
  const size_t mapped = ports.size();
  for (int number = 1; number <= HIGHEST_COM_NUMBER; number++) {
    const std::string name = "COM" + std::to_string(number);
    bool listed = false;
    for (size_t index = 0; index < mapped; index++) listed = listed || ports[index].name == name;
    if (!listed && port_answers(name)) ports.push_back({name, ""});
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& left, const SerialPortEntry& right) {
    return port_name_less(left.name, right.name);
  });
  return ports;
}
