// The port list on a fake /dev and /sys tree, built the way the kernel lays
// them out on a PC with one real UART, two USB adapters and a USB board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "port_list.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, since opening an ofstream does not create them.
void touch(const fs::path& path, const std::string& contents = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << contents;
}

TEST(PortList, ListsStableNamesThenAdaptersBoardsAndRealUarts) {
  testsupport::TempDir root;
  fs::path dev = fs::path(root.path()) / "dev";
  fs::path sys_tty = fs::path(root.path()) / "sys/class/tty";
  // ttyUSB10 comes before ttyUSB2 here, so creation order cannot pass for sorted order; the last
  // three names must not be listed.
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS4", "ttyS31",
                           "tty0", "ttyprintk", "null"})
    touch(dev / name);
  // ttyS0 and ttyS4 have a UART; ttyS1 and ttyS31 are empty legacy slots.
  touch(sys_tty / "ttyS0/type", "4\n");
  touch(sys_tty / "ttyS1/type", "0\n");
  touch(sys_tty / "ttyS4/type", "16\n");
  touch(sys_tty / "ttyS31/type", "0\n");
  fs::create_directories(dev / "serial/by-id");
  // One link is relative and the other absolute; both must come out as a /dev name without the
  // temporary root.
  fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-Maker_Adapter_A1-if00-port0");
  fs::create_symlink("/dev/ttyACM0", dev / "serial/by-id/usb-Maker_Board_B7-if00");

  std::vector<SerialPortEntry> ports = list_serial_ports(root.path());
  // Pairs of name and link target. A linked adapter appears twice: by its stable name, then by its
  // own name with an empty device.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/dev/serial/by-id/usb-Maker_Adapter_A1-if00-port0", "/dev/ttyUSB2"},
      {"/dev/serial/by-id/usb-Maker_Board_B7-if00", "/dev/ttyACM0"},
      {"/dev/ttyUSB2", ""},
      {"/dev/ttyUSB10", ""},
      {"/dev/ttyACM0", ""},
      {"/dev/ttyS0", ""},
      {"/dev/ttyS4", ""},
  };
  // A wrong count ends the test here, before the loop can index past the end of ports.
  ASSERT_EQ(ports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(ports[i].name, expected[i].first) << i;
    EXPECT_EQ(ports[i].device, expected[i].second) << i;
  }
}

TEST(PortList, SystemWithoutSerialDevicesGivesAnEmptyList) {
  testsupport::TempDir root;
  touch(fs::path(root.path()) / "dev/null");
  EXPECT_TRUE(list_serial_ports(root.path()).empty());
  // A root that does not exist must also give an empty list.
  EXPECT_TRUE(list_serial_ports(root.file("missing")).empty());
}

TEST(PortList, NamesOrderByTheirNumbers) {
  const std::vector<std::string> sorted = {"COM2", "COM3", "COM10", "COM010x", "COM11", "ttyS", "ttyS9"};
  // Checks each neighbouring pair both ways. COM010x belongs between COM10 and COM11: 010 counts
  // as 10, and the trailing x puts it after COM10.
  for (size_t i = 0; i + 1 < sorted.size(); i++) {
    EXPECT_TRUE(port_name_less(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
    EXPECT_FALSE(port_name_less(sorted[i + 1], sorted[i])) << sorted[i + 1] << " < " << sorted[i];
  }
  // A name is not less than itself, as a sort's comparison requires.
  EXPECT_FALSE(port_name_less("COM3", "COM3"));
}

}  // namespace
