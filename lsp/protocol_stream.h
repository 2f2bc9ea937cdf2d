// The protocol's streams: standard input read as bytes, and standard output
// kept for protocol messages alone.
#pragma once

#include <cstdio>

namespace lsp {

// Puts standard input and output in binary mode, moves standard output to a
// new descriptor for the protocol and points descriptor 1 at the error
// output, so that nothing else written there can break a message. The
// protocol's stream, or null (errno says why).
FILE* take_protocol_output();

}  // namespace lsp
