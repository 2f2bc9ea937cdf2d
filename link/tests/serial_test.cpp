// The serial layer on real pseudo-terminals.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "console_pty.h"
#include "process.h"
#include "serial.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  for (int baud : {4800, 230400, 0, -57600}) {
    EXPECT_EQ(serial_open(line.slave_path().c_str(), baud), 0) << baud;
    EXPECT_EQ(serial_poll_fd(), -1) << "a refused open leaves no port open";
    EXPECT_NE(serial_last_error().find("baud"), std::string::npos);
  }
  const struct {
    int baud;
    speed_t speed;
  } rates[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& rate : rates) {
    ASSERT_EQ(serial_open(line.slave_path().c_str(), rate.baud), 1) << serial_last_error();
    termios settings;
    ASSERT_EQ(tcgetattr(line.master_fd(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), rate.speed);
    serial_close();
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
  ASSERT_EQ(serial_open(line.slave_path().c_str(), 57600), 1) << serial_last_error();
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
  EXPECT_EQ(serial_write(all.data(), all.size()), 1);
  EXPECT_EQ(line.read(all.size()), all);
  line.write(all);
  std::string received;
  for (int byte; received.size() < all.size() && (byte = serial_read_byte(5)) >= 0;)
    received += static_cast<char>(byte);
  EXPECT_EQ(received, all);
  serial_close();
}

TEST(Serial, ReadWaitsForItsTimeOutOnly) {
  testsupport::PtyPair line;
  ASSERT_EQ(serial_open(line.slave_path().c_str(), 57600), 1) << serial_last_error();
  EXPECT_EQ(serial_read_byte(0), -1) << "nothing received";
  line.write("\xA5");
  // The byte needs a moment to cross the pseudo-terminal; a poll sees it then.
  int byte = serial_read_byte(5);
  EXPECT_EQ(byte, 0xA5);
  line.write("Z");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(serial_read_byte(0), 'Z') << "a waiting byte is returned by a poll";
  auto started = Clock::now();
  EXPECT_EQ(serial_read_byte(1), -1);
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(950)) << "gave up before its second";
  serial_close();
}

// A write larger than the pseudo-terminal's buffer is delivered whole while
// the other side reads slowly.
TEST(Serial, WriteDeliversEveryByte) {
  testsupport::PtyPair line;
  ASSERT_EQ(serial_open(line.slave_path().c_str(), 115200), 1) << serial_last_error();
  std::string big;
  for (int i = 0; i < 200000; i++) big += static_cast<char>(i * 7);
  std::string received;
  std::thread reader([&] { received = line.read(big.size(), 60000); });
  EXPECT_EQ(serial_write(big.data(), big.size()), 1);
  reader.join();
  EXPECT_EQ(received, big);
  serial_close();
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
    EXPECT_EQ(serial_open(c.port, 57600), 0);
    EXPECT_EQ(serial_last_error(), c.reason);
    EXPECT_EQ(serial_poll_fd(), -1);
  }
}

// The usual cause on Linux: the user is not in the group that owns the
// device. Run as an unprivileged user on a device of group dialout.
TEST(Serial, PermissionDeniedNamesTheGroupToJoin) {
  struct group* dialout = getgrnam("dialout");
  if (geteuid() != 0 || !dialout || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root, the group dialout and setpriv";
  testsupport::PtyPair line;
  ASSERT_EQ(chown(line.slave_path().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(line.slave_path().c_str(), 0660), 0);
  auto result = testsupport::run_process({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                          linktest::terminal_probe_path(), line.slave_path()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "error: can't open serial port: " + line.slave_path() + "\ncan't open serial port " +
                            line.slave_path() +
                            ": Permission denied (add your user to the group dialout that owns the device, "
                            "e.g. 'sudo usermod -aG dialout $USER', then log in again)\n");
}

// A second program on a port in use is refused, even for root (whom the
// terminal's own exclusive flag does not stop); once closed, the port is free.
TEST(Serial, SecondProgramCannotOpenAPortInUse) {
  testsupport::PtyPair line;
  ASSERT_EQ(serial_open(line.slave_path().c_str(), 57600), 1) << serial_last_error();
  auto second = testsupport::run_process({linktest::terminal_probe_path(), line.slave_path()});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.err, "error: can't open serial port: " + line.slave_path() + "\ncan't open serial port " +
                            line.slave_path() + ": in use by another program\n");
  serial_close();
  ASSERT_EQ(serial_open(line.slave_path().c_str(), 57600), 1) << serial_last_error();
  serial_close();
}

}  // namespace
