// The temporaries a transaction has made and not yet renamed into place, kept
// where a termination signal can reach them: while a TemporaryWatch lives,
// SIGINT, SIGTERM and SIGHUP first remove every pending temporary and then end
// the program with the signal's own status (or go on to what the program had
// set up for that signal). A signal the program ignores stays ignored.
//
// A signal handler can reach nothing but global state, so the list is the
// one process-wide table of the kit: fixed slots of atomic pointers to copies
// of the paths, which the handler takes and removes without allocating.
#pragma once

#include <csignal>
#include <string>
#include <vector>

class TemporaryWatch {
 public:
  TemporaryWatch();   // installs the handlers (once for nested or parallel watches)
  ~TemporaryWatch();  // forgets this watch's temporaries and restores the handlers
  TemporaryWatch(const TemporaryWatch&) = delete;
  TemporaryWatch& operator=(const TemporaryWatch&) = delete;

  // A temporary that a signal must remove. When every slot is taken, it is
  // removed only by the transaction itself.
  void add(const std::string& path);
  // The temporary is gone or has become the target: a signal leaves it.
  void forget(const std::string& path);

  // Holds the termination signals back from this thread while a group of
  // renames runs, so that they happen all together or not at all.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
#ifndef _WIN32
    sigset_t previous_;
#endif
  };

 private:
  std::vector<int> slots_;
};
