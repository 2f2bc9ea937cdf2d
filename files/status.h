// The one way the kit's libraries say whether an operation worked: either it
// did, or here is the reason it did not, in words a user can act on.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  static Status success() { return Status(); }
  // A reason must say something: an empty one would read as success.
  static Status failure(std::string reason) {
    Status status;
    status.reason_ = reason.empty() ? std::string("unknown reason") : std::move(reason);
    return status;
  }

  bool ok() const { return reason_.empty(); }
  explicit operator bool() const { return ok(); }
  // Empty when the operation worked.
  const std::string& reason() const { return reason_; }

 private:
  Status() = default;
  std::string reason_;
};
