// The frame of a SUB or FUNCTION call as the machine's local-access
// instructions address it, in words from the frame pointer. The caller
// pushes the routine's slot (a FUNCTION's result) and the arguments, the last
// at offset 0; CALL pushes the return address and the caller's frame
// pointer; the RESERVE that opens the routine's code makes room for its
// locals after them.
#pragma once

// The return address and the caller's frame pointer.
constexpr int CALL_LINKAGE_WORDS = 2;
// The offset of the first local word.
constexpr int FIRST_LOCAL_OFFSET = 1 + CALL_LINKAGE_WORDS;

// The offset of parameter `position` of `count` (positions 1 to count; the
// routine's slot is position 0).
constexpr int parameter_offset(int position, int count) { return position - count; }
// The offset of the local that comes after `words_before` words of locals.
constexpr int local_offset(int words_before) { return FIRST_LOCAL_OFFSET + words_before; }
// The stack words a call takes: the routine's slot, the arguments, the
// linkage and the locals.
constexpr int call_frame_words(int param_count, int local_words) {
  return 1 + param_count + CALL_LINKAGE_WORDS + local_words;
}

// RESERVE is a routine's first instruction; its operand, the locals' word
// count, is this byte of the routine's code, written once the routine ends.
constexpr int RESERVE_OPERAND_OFFSET = 1;
