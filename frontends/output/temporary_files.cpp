#include "output/temporary_files.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "output/output_file.hpp"

namespace frontend {
namespace temporaries {
namespace {

// A fixed table, so that the handler needs no allocation and no lock: a slot's name is written
// while it is `claimed` and read by the handler only once it is `ready`. A name is relative to the
// directory descriptor its output holds open until the slot is free again.
constexpr int SLOTS = 16;
constexpr std::size_t SLOT_NAME = 256;
enum SlotState : int { FREE, CLAIMED, READY };
struct Slot {
  std::atomic<int> state{FREE};
  int directory = -1;
  char name[SLOT_NAME];
};
std::array<Slot, SLOTS> slots;
static_assert(std::atomic<int>::is_always_lock_free);

void remove_registered() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == READY) ::unlinkat(slot.directory, slot.name, 0);
  }
}

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal) {
  const int saved = errno;
  remove_registered();
  end_by_signal(signal);
  errno = saved;
}

// Installs the handler for the signals the program left at their default (a front end's own
// handler, or an ignored signal, stays as it is).
void install_handlers() {  // see install_output_signal_handlers()
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : ENDING_SIGNALS) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = remove_and_end;
      sigemptyset(&handler.sa_mask);
      for (const int other : ENDING_SIGNALS) sigaddset(&handler.sa_mask, other);
      ::sigaction(signal, &handler, nullptr);
    }
  });
}

std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15u);
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    seed ^= seed >> 29, seed *= 0xBF58476D1CE4E5B9u, seed ^= seed >> 32;
    suffix += LETTERS[seed % 36];
  }
  return suffix;
}

}  // namespace

int register_temporary(int directory, const std::string& name) {
  if (name.size() >= SLOT_NAME) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (slots[static_cast<std::size_t>(i)].state.compare_exchange_strong(expected, CLAIMED)) {
      Slot& slot = slots[static_cast<std::size_t>(i)];
      slot.directory = directory;
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
      slot.state.store(READY);
      return i;
    }
  }
  return -1;
}

void release(int& slot) noexcept {
  if (slot >= 0) slots[static_cast<std::size_t>(slot)].state.store(FREE);
  slot = -1;
}

std::string temporary_name(const std::string& name) {
  // Appended, not "." + std::string&&, which GCC 12 at -O3 warns about falsely (-Wrestrict).
  std::string prefix(1, '.');
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix += '.';
  return prefix + random_suffix() + ".tmp";
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  install_handlers();
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : ENDING_SIGNALS) sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &saved_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace temporaries

void remove_unfinished_outputs() noexcept { temporaries::remove_registered(); }

void install_output_signal_handlers() { temporaries::install_handlers(); }

void end_by_signal(int signal) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace frontend
