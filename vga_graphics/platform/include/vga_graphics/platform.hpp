// The platform operations: the graphics library's only door to the machine.
//
// Everything the library does to the PC goes through these few operations: byte writes to I/O
// ports, real-mode BIOS calls, reads and writes in the video memory window at A0000h, and reads
// and copies of conventional (real-mode) memory, including the transfer buffer that carries data
// to and from the BIOS. A machine that provides them is attached with `attach`; the library does
// not know, and must not know, what kind of machine that is.
//
// What a machine promises, and what it gets:
//   - Every operation the library makes reaches the attached machine, in the library's order and
//     with the library's values, through the virtual operations below or through a granted run
//     (Run): a machine sees nothing else and misses nothing.
//   - A machine may grant runs: a known number of port writes and video reads and writes made
//     one after another through its granted entries. Granting, it promises that they have the
//     same effect, values read included, as the same operations made through the ordinary ones.
//   - A machine class may come with a binding (Machine's protected constructor): the library's
//     drawing made for that class, which reaches its operations as that class's own, not
//     through the virtual ones; it promises the same operations in the same order. The library
//     takes a binding's entries only for a machine whose dynamic type is the binding's own class
//     (`exactly`), which only that class's constructor makes. Any other machine that passes it,
//     and every machine that passes none, is served through its virtual operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <typeinfo>

namespace VGA_GRAPHICS::platform {

// A real-mode register image. A caller sets only the fields named at its call; value
// initialisation keeps the others at zero so that a call is reproducible.
struct REGISTER_SET {
  std::uint16_t AX = 0;
  std::uint16_t BX = 0;
  std::uint16_t CX = 0;
  std::uint16_t DX = 0;
  std::uint16_t BP = 0;
  std::uint16_t ES = 0;
  std::uint16_t FLAGS = 0;
};

// Bit 6 of the flags word.
inline constexpr std::uint16_t ZERO_FLAG = 0x0040;

// The transfer buffer in conventional memory: its linear address (below 1 MB) and size in bytes.
struct TransferBuffer {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

// The library's drawing operations compiled for one machine class: a table of entry points that
// the library defines and a machine class's own library fills in. The door only carries it.
struct Binding;

template <class M>
class Run;

// What a machine must provide. The modelled PC implements it; so could real hardware under a
// DOS extender.
class Machine {
 public:
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual void real_mode_interrupt(std::uint8_t vector, REGISTER_SET& registers) = 0;
  virtual std::uint8_t video_read(std::uint32_t address) = 0;
  virtual void video_write(std::uint32_t address, std::uint8_t value) = 0;
  virtual std::uint8_t conventional_read(std::uint32_t address) = 0;
  virtual void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) = 0;
  virtual void conventional_copy_out(const void* buffer, std::size_t length,
                                     std::uint32_t address) = 0;
  virtual TransferBuffer transfer_buffer() const = 0;

  // The binding this machine was made with; nullptr for none.
  const Binding* binding() const noexcept { return binding_; }

 protected:
  Machine() noexcept = default;
  // A machine made with the binding compiled for its class. The binding is taken only while the
  // machine's dynamic type is that class (see the top of this file).
  explicit Machine(const Binding& binding) noexcept : binding_(&binding) {}

  // Granted runs (see Run): the machine's side. grant_run says whether the machine grants a run
  // of exactly `operations` port writes and video memory reads and writes, made one after
  // another with no other operation between them. A machine that grants promises that making
  // them through the three entries below has the same effect as making them, in the same order,
  // through the ordinary operations (a granted read returns what the ordinary read would), and
  // it has accounted for them as it accounts for any operation. A machine that refuses gets them
  // through the ordinary operations. The defaults refuse, and their entries are the ordinary
  // operations.
  virtual bool grant_run(std::uint32_t operations) {
    static_cast<void>(operations);
    return false;
  }
  virtual void granted_port_out(std::uint16_t port, std::uint8_t value) { port_out(port, value); }
  virtual std::uint8_t granted_video_read(std::uint32_t address) { return video_read(address); }
  virtual void granted_video_write(std::uint32_t address, std::uint8_t value) {
    video_write(address, value);
  }

 private:
  template <class M>
  friend class Run;

  const Binding* binding_ = nullptr;
};

namespace detail {
// exactly's full comparison, for a machine whose type_info object is not M's own.
template <class M>
[[gnu::noinline]] M* exactly_slowly(Machine& machine) noexcept {
  return typeid(machine) == typeid(M) ? static_cast<M*>(&machine) : nullptr;
}
}  // namespace detail

// `machine` as the M it is when its dynamic type is M itself, else nullptr: the one way from a
// Machine to a machine class. M is final, so no other class's object can be an M.
template <class M>
inline M* exactly(Machine& machine) noexcept {
  static_assert(std::is_base_of_v<Machine, M> && std::is_final_v<M>,
                "a machine class taken by its dynamic type must be final");
  // M's own type_info object is the usual answer; the full comparison is the rare one.
  if (&typeid(machine) == &typeid(M)) [[likely]]
    return static_cast<M*>(&machine);
  return detail::exactly_slowly<M>(machine);
}

namespace detail {
// The attached machine. Never null: with nothing attached it points at a machine whose every
// operation throws std::logic_error.
extern Machine* machine;
}  // namespace detail

// Makes `machine` the one that every platform operation reaches; nullptr detaches. The machine
// must outlive its attachment.
void attach(Machine* machine) noexcept;

// The attached machine.
inline Machine& attached() noexcept { return *detail::machine; }

// Each operation is one call to the attached machine.

// Writes `value` to I/O port `port`.
inline void PORT_OUT(std::uint16_t port, std::uint8_t value) {
  detail::machine->port_out(port, value);
}

// Runs the real-mode interrupt service `vector` (10h video BIOS, 16h keyboard BIOS) with
// `registers`, which come back as the service left them.
inline void REAL_MODE_INTERRUPT(std::uint8_t vector, REGISTER_SET& registers) {
  detail::machine->real_mode_interrupt(vector, registers);
}

// Reads the byte at `address` in the video memory window: the plane chosen by Read Map Select
// (read mode 0); the adapter's four latches take the four planes' bytes at that address.
inline std::uint8_t VIDEO_READ(std::uint32_t address) {
  return detail::machine->video_read(address);
}

// Writes `value` at `address` in the video memory window through the adapter's write logic.
inline void VIDEO_WRITE(std::uint32_t address, std::uint8_t value) {
  detail::machine->video_write(address, value);
}

// Reads one byte of real-mode memory at linear `address`.
inline std::uint8_t CONVENTIONAL_READ(std::uint32_t address) {
  return detail::machine->conventional_read(address);
}

// Copies `length` bytes of real-mode memory starting at linear `address` into `buffer`.
inline void CONVENTIONAL_COPY_IN(std::uint32_t address, std::size_t length, void* buffer) {
  detail::machine->conventional_copy_in(address, length, buffer);
}

// Copies `length` bytes from `buffer` into real-mode memory starting at linear `address`.
inline void CONVENTIONAL_COPY_OUT(const void* buffer, std::size_t length, std::uint32_t address) {
  detail::machine->conventional_copy_out(buffer, length, address);
}

// The machine's transfer buffer.
inline TransferBuffer TRANSFER_BUFFER() { return detail::machine->transfer_buffer(); }

namespace detail {
// Builds without NDEBUG, and sanitizer builds, check every run's promise.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool checked_runs = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool checked_runs = true;
#else
inline constexpr bool checked_runs = false;
#endif
#else
inline constexpr bool checked_runs = false;
#endif
// Stops the program with a message: a run's promise was broken.
[[noreturn]] void broken_run(const char* what) noexcept;
}  // namespace detail

// What every run holds: whether it was granted and, in the builds that check runs, how many of
// its operations are left to make. Stops the program on a broken promise.
class RunCheck {
 public:
  RunCheck(const RunCheck&) = delete;
  RunCheck& operator=(const RunCheck&) = delete;

  explicit operator bool() const noexcept { return granted_; }

 protected:
  RunCheck(bool granted, std::uint32_t operations) noexcept
      : left_(operations), granted_(granted) {}
  ~RunCheck() {
    if constexpr (detail::checked_runs) {
      // An error on its way out of the run is left to tell its own story.
      if (granted_ && left_ != 0 && std::uncaught_exceptions() == 0)
        detail::broken_run("a granted run ended with operations not made");
    }
  }
  // Counts one operation made through the run.
  void made() noexcept {
    if constexpr (detail::checked_runs) {
      if (!granted_) detail::broken_run("an operation through a refused run");
      if (left_ == 0) detail::broken_run("more operations than the run was granted");
      --left_;
    }
  }

 private:
  std::uint32_t left_;
  bool granted_;
};

// A granted run on a machine of class M (Machine itself, or a machine class whose binding makes
// direct calls): a caller that is about to make a known number of port writes and video memory
// reads and writes, one after another and nothing else between them, asks the machine for them
// as a run. Granted (the object tests true), the caller makes exactly that many through the
// object's members, and the machine sees them as it would the ordinary operations; a granted
// read returns the byte the ordinary read would. Refused, the caller makes them through the
// machine's ordinary operations and does not ask again for them. The run ends with the object.
//
// A machine class may specialise Run for itself, beside its class, with these members and this
// promise, to keep what its runs need in the run object rather than in the machine.
//
// Builds without NDEBUG, and sanitizer builds, check the promise: a member called on a refused
// run, more operations than were granted, or a run that ends with some not made stops the program
// with a message.
template <class M>
class Run : public RunCheck {
 public:
  Run(M& machine, std::uint32_t operations) noexcept
      : RunCheck(machine.grant_run(operations), operations), machine_(machine) {}

  void port_out(std::uint16_t port, std::uint8_t value) {
    made();
    machine_.granted_port_out(port, value);
  }
  std::uint8_t video_read(std::uint32_t address) {
    made();
    return machine_.granted_video_read(address);
  }
  void video_write(std::uint32_t address, std::uint8_t value) {
    made();
    machine_.granted_video_write(address, value);
  }

 private:
  M& machine_;
};

}  // namespace VGA_GRAPHICS::platform
