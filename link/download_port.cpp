// Flash download from an image file over the kit's own serial port: the file
// is read whole and checked, the port opened at the protocol's rate, and the
// exchange of download.cpp run over it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "download.h"
#include "kit_data.h"
#include "serial.h"

namespace {

// The whole file, or false with the reason.
bool read_image(const std::string& path, std::string& image, std::string& reason) {
  const std::string problem = regular_file_problem(path);
  if (!problem.empty()) {
    reason = "can't open image file " + path + ": " + problem;
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    reason = "can't open image file " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) image.append(buffer, got);
  bool failed = std::ferror(file);
  int error = errno;
  std::fclose(file);
  if (failed) reason = "can't read image file " + path + ": " + std::strerror(error);
  return !failed;
}

}  // namespace

DownloadResult download_image(const std::string& port_name, BoardType board, const std::string& image_path,
                              const DownloadProgress& progress) {
  DownloadResult result;
  result.port = port_name;
  result.port_label = serial_port_label(port_name);
  result.avr = is_avr_board(board);
  std::string image;
  auto fail = [&result](DownloadStatus status, const std::string& reason) {
    result.status = status;
    result.reason = reason;
    return result;
  };
  // An unknown board is refused before the file is read, a file that cannot
  // go to the board before the port is opened.
  if (!result.avr && !is_pic_board(board)) return fail(DOWNLOAD_REFUSED, download_refusal(board, 0));
  std::string reason;
  if (!read_image(image_path, image, reason)) return fail(DOWNLOAD_IMAGE_ERROR, reason);
  reason = download_refusal(board, image.size());
  if (!reason.empty()) return fail(DOWNLOAD_REFUSED, reason);
  SerialPort port;
  if (!port.open(port_name, download_baud(board))) return fail(DOWNLOAD_PORT_ERROR, port.error());
  DownloadResult sent = download_over_line(port, board, image, result.port_label, progress);
  sent.port = port_name;
  return sent;
}

std::vector<DownloadResult> download_to_ports(const std::vector<std::string>& port_names, BoardType board,
                                              const std::string& image_path, const PortProgress& progress,
                                              const PortFinished& finished) {
  std::vector<DownloadResult> results(port_names.size());
  std::vector<std::thread> downloads;
  for (size_t index = 0; index < port_names.size(); index++) {
    downloads.emplace_back([&, index] {
      DownloadProgress port_progress;
      if (progress) port_progress = [&progress, index](int sent, int total) { progress(index, sent, total); };
      results[index] = download_image(port_names[index], board, image_path, port_progress);
      if (finished) finished(index, results[index]);
    });
  }
  for (std::thread& download : downloads) download.join();
  return results;
}
