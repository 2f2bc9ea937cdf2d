#include "pending_temporaries.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

constexpr int SLOT_COUNT = 64;

#ifdef _WIN32
constexpr int WATCHED_SIGNALS[] = {SIGINT, SIGTERM};
using PreviousAction = void (*)(int);
#else
constexpr int WATCHED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
using PreviousAction = struct sigaction;
#endif
constexpr int WATCHED_COUNT = sizeof WATCHED_SIGNALS / sizeof WATCHED_SIGNALS[0];

// What a signal handler needs, and so global: the pending paths (each owned
// by whoever takes it out of its slot), and what the program had set up for
// each signal before the first watch.
struct Registry {
  std::atomic<char*> slots[SLOT_COUNT];
  PreviousAction previous[WATCHED_COUNT];
  bool installed[WATCHED_COUNT];
  std::mutex mutex;  // for watches starting and ending, never taken by the handler
  int watches = 0;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void remove_pending() {
  for (std::atomic<char*>& slot : registry().slots) {
    char* path = slot.exchange(nullptr);
#ifdef _WIN32
    if (path) DeleteFileA(path);
#else
    if (path) unlink(path);
#endif
  }
}

int watched_index(int signal_number) {
  for (int i = 0; i < WATCHED_COUNT; ++i)
    if (WATCHED_SIGNALS[i] == signal_number) return i;
  return 0;
}

// Only async-signal-safe calls: unlink, sigaction, raise. The raised signal
// waits until the handler returns, then meets the program's own disposition.
void on_termination(int signal_number) {
  remove_pending();
  const int index = watched_index(signal_number);
#ifdef _WIN32
  signal(signal_number, registry().previous[index]);
#else
  sigaction(signal_number, &registry().previous[index], nullptr);
#endif
  raise(signal_number);
}

void install_handlers(Registry& r) {
  for (int i = 0; i < WATCHED_COUNT; ++i) {
#ifdef _WIN32
    r.previous[i] = signal(WATCHED_SIGNALS[i], on_termination);
    r.installed[i] = r.previous[i] != SIG_IGN && r.previous[i] != SIG_ERR;
    if (!r.installed[i] && r.previous[i] != SIG_ERR) signal(WATCHED_SIGNALS[i], SIG_IGN);
#else
    sigaction(WATCHED_SIGNALS[i], nullptr, &r.previous[i]);
    r.installed[i] = r.previous[i].sa_handler != SIG_IGN;
    if (!r.installed[i]) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_termination;
    sigemptyset(&action.sa_mask);
    for (int watched : WATCHED_SIGNALS) sigaddset(&action.sa_mask, watched);
    sigaction(WATCHED_SIGNALS[i], &action, nullptr);
#endif
  }
}

void restore_handlers(Registry& r) {
  for (int i = 0; i < WATCHED_COUNT; ++i) {
    if (!r.installed[i]) continue;
#ifdef _WIN32
    signal(WATCHED_SIGNALS[i], r.previous[i]);
#else
    sigaction(WATCHED_SIGNALS[i], &r.previous[i], nullptr);
#endif
  }
}

}  // namespace

TemporaryWatch::TemporaryWatch() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.watches++ == 0) install_handlers(r);
}

TemporaryWatch::~TemporaryWatch() {
  for (int slot : slots_) {
    // Null when a handler took it: the process is ending, the copy goes with it.
    std::free(registry().slots[slot].exchange(nullptr));
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (--r.watches == 0) restore_handlers(r);
}

void TemporaryWatch::add(const std::string& path) {
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (!copy) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    char* empty = nullptr;
    if (registry().slots[slot].compare_exchange_strong(empty, copy)) {
      slots_.push_back(slot);
      return;
    }
  }
  std::free(copy);
}

void TemporaryWatch::forget(const std::string& path) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    std::atomic<char*>& slot = registry().slots[slots_[i]];
    char* held = slot.load();
    if (!held || path != held) continue;
    std::free(slot.exchange(nullptr));
    slots_.erase(slots_.begin() + static_cast<long>(i));
    return;
  }
}

#ifdef _WIN32
// The console's control handler runs on a thread of its own; there is
// nothing to hold back in this one.
TemporaryWatch::Hold::Hold() {}
TemporaryWatch::Hold::~Hold() {}
#else
TemporaryWatch::Hold::Hold() {
  sigset_t held;
  sigemptyset(&held);
  for (int watched : WATCHED_SIGNALS) sigaddset(&held, watched);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

TemporaryWatch::Hold::~Hold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
#endif
