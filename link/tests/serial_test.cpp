// The serial layer on real pseudo-terminals.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "console_pty.h"
#include "process.h"
#include "serial.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the port holds at least `count` bytes to read: written bytes
// cross the pseudo-terminal a moment later, later still on a busy machine.
bool holds(const SerialPort& port, int count) {
  return testsupport::eventually(
      [&] {
        int waiting = 0;
        return ioctl(port.fd(), FIONREAD, &waiting) == 0 && waiting >= count;
      },
      testsupport::PATIENCE_MS, 5);
}

TEST(Serial, PortNamesBecomeDevicePaths) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},          {"COM12", "/dev/ttyS11"},      {"COM007", "/dev/ttyS6"},
      {"3", "/dev/ttyS2"},             {"ttyUSB0", "/dev/ttyUSB0"},   {"/dev/pts/4", "/dev/pts/4"},
      {"./port", "./port"},            {"COM0", "/dev/COM0"},         {"COM", "/dev/COM"},
      {"COM1x", "/dev/COM1x"},         {"com2", "/dev/com2"},         {"0", "/dev/0"},
      {"COM99999999999", "/dev/COM99999999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(serial_device_path(c.name), c.path) << c.name;
}

TEST(Serial, OnlyTheFiveBaudRatesOpen) {
  testsupport::PtyPair line;
  SerialPort port;
  for (int baud : {4800, 230400, 0, -57600}) {
    EXPECT_FALSE(port.open(line.slave_path(), baud)) << baud;
    EXPECT_EQ(port.fd(), -1) << "a refused open leaves no port open";
    EXPECT_NE(port.error().find("baud"), std::string::npos);
  }
  const struct {
    int baud;
    speed_t speed;
  } rates[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& rate : rates) {
    ASSERT_TRUE(port.open(line.slave_path(), rate.baud)) << port.error();
    termios settings;
    ASSERT_EQ(tcgetattr(line.master_fd(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), rate.speed);
    port.close();
  }
}

TEST(Serial, LineIsRaw8N1WithoutFlowControl) {
  testsupport::PtyPair line;
  termios cooked;
  tcgetattr(line.master_fd(), &cooked);
  cooked.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
  tcsetattr(line.master_fd(), TCSANOW, &cooked);
  SerialPort port;
  ASSERT_TRUE(port.open(line.slave_path(), 57600)) << port.error();
  termios settings;
  ASSERT_EQ(tcgetattr(line.master_fd(), &settings), 0);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // Every byte value passes both ways untranslated.
  std::string all;
  for (int b = 0; b < 256; b++) all += static_cast<char>(b);
  EXPECT_TRUE(port.write_all(all.data(), all.size()));
  EXPECT_EQ(line.read(all.size()), all);
  line.write(all);
  std::string received;
  char chunk[100];
  for (long got; received.size() < all.size() && (got = port.read(chunk, sizeof chunk, 5000)) > 0;)
    received.append(chunk, static_cast<size_t>(got));
  EXPECT_EQ(received, all);
}

TEST(Serial, ReadWaitsForItsTimeOutOnly) {
  testsupport::PtyPair line;
  SerialPort port;
  ASSERT_TRUE(port.open(line.slave_path(), 57600)) << port.error();
  unsigned char bytes[8];
  EXPECT_EQ(port.read(bytes, sizeof bytes, 0), 0) << "nothing received";
  line.write("\xA5");
  // The byte needs a moment to cross the pseudo-terminal; a read waits for it.
  ASSERT_EQ(port.read(bytes, sizeof bytes, 5000), 1);
  EXPECT_EQ(bytes[0], 0xA5);
  line.write("XYZ");
  ASSERT_TRUE(holds(port, 3)) << "the three bytes never arrived";
  EXPECT_EQ(port.read(bytes, 2, 0), 2) << "waiting bytes are returned at once, up to the count";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 2), "XY");
  EXPECT_EQ(port.read(bytes, sizeof bytes, 0), 1);
  EXPECT_EQ(bytes[0], 'Z');
  auto started = Clock::now();
  EXPECT_EQ(port.read(bytes, sizeof bytes, 1000), 0);
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(950)) << "gave up before its second";
}

// A write larger than the pseudo-terminal's buffer is delivered whole while
// the other side reads slowly.
TEST(Serial, WriteDeliversEveryByte) {
  testsupport::PtyPair line;
  SerialPort port;
  ASSERT_TRUE(port.open(line.slave_path(), 115200)) << port.error();
  std::string big;
  for (int i = 0; i < 200000; i++) big += static_cast<char>(i * 7);
  std::string received;
  std::thread reader([&] { received = line.read(big.size(), 60000); });
  EXPECT_TRUE(port.write_all(big.data(), big.size()));
  reader.join();
  EXPECT_EQ(received, big);
}

TEST(Serial, UnusablePortsAreRefusedWithTheReason) {
  const struct {
    const char* port;
    const char* reason;
  } cases[] = {
      {"/nonexistent/ttyX", "can't open serial port /nonexistent/ttyX: No such file or directory"},
      {"/dev/null", "can't open serial port /dev/null: not a serial port"},
  };
  for (const auto& c : cases) {
    SerialPort port;
    EXPECT_FALSE(port.open(c.port, 57600));
    EXPECT_EQ(port.error(), c.reason);
    EXPECT_EQ(port.fd(), -1);
  }
}

// The usual cause on Linux: the user is not in the group that owns the
// device, and joining it helps. Where it would not (root's group, or a group
// without read and write), the error names owner, group and mode instead.
// Run as an unprivileged user.
TEST(Serial, PermissionDeniedSaysWhatHelps) {
  struct group* dialout = getgrnam("dialout");
  if (geteuid() != 0 || !dialout || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root, the group dialout and setpriv";
  const std::string remedies =
      ": a udev rule that gives it a group you are in, or running the program as a user of the right group, "
      "opens it)";
  const struct {
    gid_t group;
    mode_t mode;
    std::string hint;
  } cases[] = {
      {dialout->gr_gid, 0660,
       " (add your user to the group dialout that owns the device, e.g. 'sudo usermod -aG dialout $USER', "
       "then log in again)"},
      {0, 0600, " (the device belongs to user root, group root, mode 0600" + remedies},
      {0, 0660, " (the device belongs to user root, group root, mode 0660" + remedies},
      {dialout->gr_gid, 0640, " (the device belongs to user root, group dialout, mode 0640" + remedies},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode));
    testsupport::PtyPair line;
    ASSERT_EQ(chown(line.slave_path().c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(line.slave_path().c_str(), c.mode), 0);
    auto result = testsupport::run_process({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                            linktest::terminal_probe_path(), line.slave_path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "error: can't open serial port: " + line.slave_path() + "\ncan't open serial port " +
                              line.slave_path() + ": Permission denied" + c.hint + "\n");
  }
}

// A line that goes away under the port (an adapter pulled out) fails reads
// and writes with the hang-up, after the bytes that came before it.
TEST(Serial, HungUpLineFailsReadsAndWrites) {
  auto line = std::make_unique<testsupport::PtyPair>();
  SerialPort port;
  ASSERT_TRUE(port.open(line->slave_path(), 57600)) << port.error();
  line->write("last");
  ASSERT_TRUE(holds(port, 4)) << "the last bytes never arrived";
  line.reset();
  char bytes[16];
  long got = port.read(bytes, sizeof bytes, 5000);
  if (got > 0) {
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(got)), "last");
    got = port.read(bytes, sizeof bytes, 5000);
  }
  EXPECT_EQ(got, -1);
  EXPECT_EQ(port.error(), "the line hung up");
  EXPECT_FALSE(port.write_all("x", 1));
  EXPECT_EQ(port.error(), "the line hung up");
}

// A second program on a port in use is refused, even for root (whom the
// terminal's own exclusive flag does not stop); once closed, the port is free.
TEST(Serial, SecondProgramCannotOpenAPortInUse) {
  testsupport::PtyPair line;
  auto port = std::make_unique<SerialPort>();
  ASSERT_TRUE(port->open(line.slave_path(), 57600)) << port->error();
  auto second = testsupport::run_process({linktest::terminal_probe_path(), line.slave_path()});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.err, "error: can't open serial port: " + line.slave_path() + "\ncan't open serial port " +
                            line.slave_path() + ": in use by another program\n");
  port.reset();  // the object closes its port as it goes
  SerialPort again;
  EXPECT_TRUE(again.open(line.slave_path(), 57600)) << again.error();
}

}  // namespace
