// Flash download: sends an image file to a board's boot loader over the serial layer.
#pragma once

enum BoardType {
  BOARD_NONE = 0,
  BOARD_ZORVANDEL_AVR = 1,
  BOARD_ZORVANDEL_PIC = 2,
  BOARD_KVX_AVR = 3,
  BOARD_KVX_PIC = 4,
};

// 1 when the board took the whole image, 0 on failure (board value, port, file or answer).
int download_image(const char* port_name, int board, const char* image_path);
int download_avr(const char* port_name, const char* image_path, unsigned base_address);
int download_pic(const char* port_name, const char* image_path, unsigned base_address);
// Reads the two answer bytes 0x14 0x10; prints " -- failed\n" and returns 0 otherwise.
int avr_expect_ack();

#include <string>

// Why the last download failed, in one line fit for standard error: the port
// and the system's reason, or the step at which the board stopped answering.
// Empty after a download that succeeded.
const std::string& download_failure_reason();

// Called after each page (AVR) or block (PIC) is acknowledged, with the count
// sent so far and the count the image needs; null turns progress reports off.
using DownloadProgress = void (*)(int sent, int total);
void download_set_progress(DownloadProgress progress);
