// Flash download: reads an image file whole and sends its bytes to a board's
// boot loader over a serial port of its own; the result says how far it got.
// The exchange itself runs over any ByteLine, so a line other than the kit's
// own serial port (a browser's, for one) speaks the same protocol.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "byte_line.h"

enum BoardType {
  BOARD_NONE = 0,
  BOARD_ZORVANDEL_AVR = 1,
  BOARD_ZORVANDEL_PIC = 2,
  BOARD_KVX_AVR = 3,
  BOARD_KVX_PIC = 4,
};

// AVR boards take the image in 128-byte pages at 57600 baud, PIC boards in
// 1024-byte blocks at 115200 baud; BOARD_NONE is neither.
bool is_avr_board(BoardType board);
bool is_pic_board(BoardType board);
// The protocol's rate: 57600 for AVR boards, 115200 for PIC boards, 0 for neither.
int download_baud(BoardType board);

enum DownloadStatus {
  DOWNLOAD_DONE,
  DOWNLOAD_REFUSED,        // unknown board, or an image too large for it
  DOWNLOAD_IMAGE_ERROR,    // the image file could not be opened or read
  DOWNLOAD_PORT_ERROR,     // the port could not be opened
  DOWNLOAD_NO_ANSWER,      // the board did not answer in time
  DOWNLOAD_WRONG_ANSWER,   // the board answered something else
  DOWNLOAD_LINE_FAILED,    // a write or read failed: the line hung up, or the system's reason
};

// How far the boot loader's exchange got: the command under way, and for a
// page or block its number and the count the image needs.
enum DownloadPhase {
  PHASE_NONE,            // before the exchange began
  PHASE_ENTER,           // AVR: enter programming mode
  PHASE_LOAD_ADDRESS,    // AVR: load address of page n
  PHASE_PROGRAM_PAGE,    // AVR: program page n
  PHASE_LEAVE,           // AVR: leave programming mode
  PHASE_BLOCK,           // PIC: block n
  PHASE_END,             // PIC: end of transfer
};

struct DownloadResult {
  DownloadStatus status = DOWNLOAD_DONE;
  std::string port;        // the port name the download used
  std::string port_label;  // the port as the failure text names it
  bool avr = false;        // spoken to an AVR boot loader
  DownloadPhase phase = PHASE_NONE;
  int number = 0;          // page or block, from 1
  int total = 0;
  std::string answer;      // the bytes of a wrong or incomplete answer
  std::string reason;      // refusal, file, port or line error in words

  bool ok() const { return status == DOWNLOAD_DONE; }
  // The AVR exchange broke off at a command: the front ends mark that with
  // " -- failed" before their own failure line, as the boot tools always have.
  bool avr_step_failed() const { return avr && phase != PHASE_NONE && !ok(); }
};

// Called after each page (AVR) or block (PIC) is acknowledged, with the count
// sent so far and the count the image needs.
using DownloadProgress = std::function<void(int sent, int total)>;

// Sends the image to a board of the given type on the named port, telling
// progress (when given) of each piece the board took. The image is read whole
// first; an unknown board, an unreadable image and an AVR image too large for
// its 16-bit word addresses are refused before the port is touched. The port
// is opened at the protocol's rate and closed again.
DownloadResult download_image(const std::string& port_name, BoardType board, const std::string& image_path,
                              const DownloadProgress& progress = nullptr);

// Why a board of this type cannot take an image of this size: an unknown
// board, or an AVR image past its 16-bit word addresses; "" when it can.
std::string download_refusal(BoardType board, size_t image_size);
// The exchange of download_image on a line already open at the board's
// download_baud(): the reset pulse, then the image's pages or blocks. The
// line stays open. A refused image (download_refusal) leaves the line
// untouched. `port_label` names the line in the failure text.
DownloadResult download_over_line(ByteLine& line, BoardType board, const std::string& image,
                                  const std::string& port_label, const DownloadProgress& progress = nullptr);

// Downloads one image to several boards at once, each on a port and a thread
// of its own; the results come in the ports' order. A port that cannot be
// opened, or a board that fails, stops none of the others. `progress` is told
// which port (its index) took another page or block, `finished` which port is
// done; both are called on that port's thread.
using PortProgress = std::function<void(size_t port, int sent, int total)>;
using PortFinished = std::function<void(size_t port, const DownloadResult& result)>;
std::vector<DownloadResult> download_to_ports(const std::vector<std::string>& port_names, BoardType board,
                                              const std::string& image_path, const PortProgress& progress = nullptr,
                                              const PortFinished& finished = nullptr);

// Why a download failed, in one line fit for standard error: the port and
// the system's reason, or the step at which the board stopped answering
// ("no answer from the board on COM1 (/dev/ttyS0) at enter programming mode").
// Empty for a download that succeeded.
std::string download_failure_text(const DownloadResult& result);
