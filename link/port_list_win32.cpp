// Serial ports as Windows reports them: the SERIALCOMM device map, which
// holds one value per present port (kernel device name -> COMn).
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

}  // namespace

std::vector<SerialPortEntry> list_serial_ports(const std::string&) {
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
  std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& left, const SerialPortEntry& right) {
    return port_name_less(left.name, right.name);
  });
  return ports;
}
