#include <fcntl.h>
#include <io.h>

#include "protocol_stream.h"

namespace lsp {

// Text mode would turn the CR LF of the headers into LF and throw the
// Content-Length counts off.
FILE* take_protocol_output() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  const int protocol_fd = _dup(_fileno(stdout));
  if (protocol_fd < 0) return nullptr;
  FILE* protocol = _fdopen(protocol_fd, "wb");
  if (!protocol || _dup2(_fileno(stderr), _fileno(stdout)) < 0) return nullptr;
  return protocol;
}

}  // namespace lsp
