/*
 * Copies standard output to a new descriptor for the protocol before pointing descriptor 1 at
 * standard error.
 */
#include <unistd.h>

#include "protocol_stream.h"

namespace lsp {

FILE* take_protocol_output() {
  const int protocol_fd = dup(STDOUT_FILENO);
  if (protocol_fd < 0) return nullptr;
  FILE* protocol = fdopen(protocol_fd, "wb");
  if (!protocol || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
  return protocol;
}

}  // namespace lsp
