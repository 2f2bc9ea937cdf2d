// The two board families and the image a board is given: an image holds the
// family it was built for (the target byte of its header), and a board of
// the other family runs only the routines both families share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class BoardFamily { UNKNOWN, ZORVANDEL, KVX };

// For a BoardType (download.h).
BoardFamily family_of_board(int board);
// For a board code: za and zp are Zorvandel boards, ka and kp KVX boards.
BoardFamily family_of_board_code(const std::string& code);
// From the image's header; UNKNOWN for a short image or one without a target.
BoardFamily family_of_image(const std::vector<uint8_t>& image);

// "built for KVX boards; this is a Zorvandel board: only the routines both
// families share will work", or "" when the families agree or one is unknown.
std::string family_warning(BoardFamily image, BoardFamily board);
// The same for the image file at image_path ("" when it cannot be read: the
// download reports that).
std::string family_warning_for_file(const std::string& image_path, int board);
