// The machine's own form of the code, made once when the image is loaded: a
// copy of the decoded code (decode.h) in which an entry that starts a common
// sequence of instructions runs the whole sequence as one, such as a FOR's
// step, store, compare and branch, or a load, an operation and a store.
//
// A fused entry stands for its sequence only when nothing in it can fail or
// look outside the loop: it checks the stack room of the whole sequence, that
// no string reference is in play where one would be released, that no look at
// the stop request falls inside it, and that array accesses are in bounds.
// Where a check does not hold, the loop runs the first instruction of the
// sequence as the decoded code has it, so every error is raised by the plain
// instruction at its own address. Branches may land inside a sequence: every
// address keeps an entry of its own.
#pragma once

#include <vector>

#include "decode.h"
#include "image.h"

std::vector<Insn> translate_code(const DecodedCode& decoded, const VmImage& image);
