// The platform operations: the graphics library's only door to the machine.
//
// Everything the library does to the PC goes through these few operations: byte writes to I/O
// ports, real-mode BIOS calls, reads and writes in the video memory window at A0000h, and reads
// and copies of conventional (real-mode) memory, including the transfer buffer that carries data
// to and from the BIOS. A machine that provides them is attached with `attach`; the library does
// not know, and must not know, what kind of machine that is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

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

class Machine;

namespace detail {
// Granted runs on a machine bound at link time, asked for and made (see Machine's BOUND
// constructor). The library of such a machine defines these, as ordinary functions that reach its
// own machine class directly, so that a granted run makes no virtual call and the compiler,
// optimising across the libraries, takes the machine's operations into the caller's loop. The
// door's own definitions, which a machine library's replace when it is linked, make them through
// the machine's granted entries below.
bool bound_grant_run(Machine& bound, std::uint32_t operations);
void bound_port_out(Machine& bound, std::uint16_t port, std::uint8_t value);
void bound_video_read(Machine& bound, std::uint32_t address);
void bound_video_write(Machine& bound, std::uint32_t address, std::uint8_t value);
}  // namespace detail

// What a machine must provide. The modelled PC implements it; so could real hardware under a
// DOS extender.
class Machine {
 public:
  virtual ~Machine() = default;

  virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
  virtual void real_mode_interrupt(std::uint8_t vector, REGISTER_SET& registers) = 0;
  virtual std::uint8_t video_read(std::uint32_t address) = 0;
  virtual void video_write(std::uint32_t address, std::uint8_t value) = 0;
  virtual std::uint8_t conventional_read(std::uint32_t address) = 0;
  virtual void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) = 0;
  virtual void conventional_copy_out(const void* buffer, std::size_t length,
                                     std::uint32_t address) = 0;
  virtual TransferBuffer transfer_buffer() const = 0;

 protected:
  Machine() = default;
  // The constructor of the one machine class whose library defines the detail::bound_ functions
  // for it: every machine made with it must be of that class. Any other machine, a test's or a
  // user's own, is made with the default constructor and reached through its virtual entries.
  struct Bound {};
  static constexpr Bound BOUND{};
  explicit Machine(Bound) noexcept : bound_(true) {}

  // Granted runs (see Grant): the machine's side. grant_run says whether the machine grants a run
  // of exactly `operations` port writes and video memory reads and writes, made one after
  // another with no other operation between them. A machine that grants promises that making
  // them through the three entries below has the same effect as making them, in the same order,
  // through the ordinary operations, and it has accounted for them as it accounts for any
  // operation. A machine that refuses gets them through the ordinary operations. The defaults
  // refuse, and their entries are the ordinary operations.
  [[gnu::cold]] virtual bool grant_run(std::uint32_t operations) {
    static_cast<void>(operations);
    return false;
  }
  [[gnu::cold]] virtual void granted_port_out(std::uint16_t port, std::uint8_t value) {
    port_out(port, value);
  }
  [[gnu::cold]] virtual void granted_video_read(std::uint32_t address) {
    static_cast<void>(video_read(address));
  }
  [[gnu::cold]] virtual void granted_video_write(std::uint32_t address, std::uint8_t value) {
    video_write(address, value);
  }

  friend class Grant;
  friend bool detail::bound_grant_run(Machine&, std::uint32_t);
  friend void detail::bound_port_out(Machine&, std::uint16_t, std::uint8_t);
  friend void detail::bound_video_read(Machine&, std::uint32_t);
  friend void detail::bound_video_write(Machine&, std::uint32_t, std::uint8_t);

 private:
  bool bound_ = false;
};

namespace detail {
// The attached machine. Never null: with nothing attached it points at a machine whose every
// operation throws std::logic_error.
extern Machine* machine;
}  // namespace detail

// Makes `machine` the one that every platform operation reaches; nullptr detaches. The machine
// must outlive its attachment.
void attach(Machine* machine) noexcept;

// Each operation is one call to the attached machine.

// Writes `value` to I/O port `port`.
[[gnu::always_inline]] inline void PORT_OUT(std::uint16_t port, std::uint8_t value) {
  detail::machine->port_out(port, value);
}

// Runs the real-mode interrupt service `vector` (10h video BIOS, 16h keyboard BIOS) with
// `registers`, which come back as the service left them.
[[gnu::always_inline]] inline void REAL_MODE_INTERRUPT(std::uint8_t vector,
                                                       REGISTER_SET& registers) {
  detail::machine->real_mode_interrupt(vector, registers);
}

// Reads the byte at `address` in the video memory window: the plane chosen by Read Map Select
// (read mode 0); the adapter's four latches take the four planes' bytes at that address.
[[gnu::always_inline]] inline std::uint8_t VIDEO_READ(std::uint32_t address) {
  return detail::machine->video_read(address);
}

// Writes `value` at `address` in the video memory window through the adapter's write logic.
[[gnu::always_inline]] inline void VIDEO_WRITE(std::uint32_t address, std::uint8_t value) {
  detail::machine->video_write(address, value);
}

// Reads one byte of real-mode memory at linear `address`.
[[gnu::always_inline]] inline std::uint8_t CONVENTIONAL_READ(std::uint32_t address) {
  return detail::machine->conventional_read(address);
}

// Copies `length` bytes of real-mode memory starting at linear `address` into `buffer`.
[[gnu::always_inline]] inline void CONVENTIONAL_COPY_IN(std::uint32_t address, std::size_t length,
                                                        void* buffer) {
  detail::machine->conventional_copy_in(address, length, buffer);
}

// Copies `length` bytes from `buffer` into real-mode memory starting at linear `address`.
[[gnu::always_inline]] inline void CONVENTIONAL_COPY_OUT(const void* buffer, std::size_t length,
                                                         std::uint32_t address) {
  detail::machine->conventional_copy_out(buffer, length, address);
}

// The machine's transfer buffer.
[[gnu::always_inline]] inline TransferBuffer TRANSFER_BUFFER() {
  return detail::machine->transfer_buffer();
}

// A granted run: a caller that is about to make a known number of port writes and video memory
// reads and writes, one after another and nothing else between them, may ask the attached machine
// for them as a run. Granted (the object tests true), the caller makes exactly that many through
// the object's members, and the machine sees them as it would the ordinary operations; refused,
// the caller makes them through the ordinary operations (PORT_OUT, VIDEO_READ, VIDEO_WRITE) and
// does not ask again for them. The run ends with the object. A run's video reads only load the
// latches: their value is not returned.
//
// When the run's machine is bound at link time (bound() tests true), the members of bound_run()
// make the same operations by direct calls: a caller that takes that way once per run has no
// test of which machine it has left inside the run.
//
// Builds without NDEBUG, and sanitizer builds, check the promise: a member called on a refused
// run, more operations than were granted, or a run that ends with some not made stops the program
// with a message.
class Grant {
 public:
  [[gnu::always_inline]] explicit Grant(std::uint32_t operations) noexcept
      : Grant(operations, *detail::machine) {}
  // A run of `machine`'s own, for a machine that passes runs on to another.
  [[gnu::always_inline]] Grant(std::uint32_t operations, Machine& machine) noexcept
      : machine_(machine),
        left_(operations),
        granted_(machine.bound_ ? detail::bound_grant_run(machine, operations)
                                : machine.grant_run(operations)),
        bound_(granted_ && machine.bound_) {}
  [[gnu::always_inline]] ~Grant() {
    if constexpr (checked) {
      // An error on its way out of the run is left to tell its own story.
      if (granted_ && left_ != 0 && std::uncaught_exceptions() == 0)
        broken("a granted run ended with operations not made");
    }
  }
  Grant(const Grant&) = delete;
  Grant& operator=(const Grant&) = delete;

  explicit operator bool() const noexcept { return granted_; }

  [[gnu::always_inline]] void port_out(std::uint16_t port, std::uint8_t value) {
    made();
    if (bound_)
      detail::bound_port_out(machine_, port, value);
    else
      machine_.granted_port_out(port, value);
  }
  [[gnu::always_inline]] void video_read(std::uint32_t address) {
    made();
    if (bound_)
      detail::bound_video_read(machine_, address);
    else
      machine_.granted_video_read(address);
  }
  [[gnu::always_inline]] void video_write(std::uint32_t address, std::uint8_t value) {
    made();
    if (bound_)
      detail::bound_video_write(machine_, address, value);
    else
      machine_.granted_video_write(address, value);
  }

  // The same run on a machine bound at link time, with the same members.
  class BoundRun {
   public:
    [[gnu::always_inline]] void port_out(std::uint16_t port, std::uint8_t value) {
      grant_.made();
      detail::bound_port_out(grant_.machine_, port, value);
    }
    [[gnu::always_inline]] void video_read(std::uint32_t address) {
      grant_.made();
      detail::bound_video_read(grant_.machine_, address);
    }
    [[gnu::always_inline]] void video_write(std::uint32_t address, std::uint8_t value) {
      grant_.made();
      detail::bound_video_write(grant_.machine_, address, value);
    }

   private:
    friend class Grant;
    [[gnu::always_inline]] explicit BoundRun(Grant& grant) noexcept : grant_(grant) {}
    Grant& grant_;
  };
  bool bound() const noexcept { return bound_; }
  [[gnu::always_inline]] BoundRun bound_run() noexcept {
    if constexpr (checked) {
      if (!bound_) broken("a bound run of a machine not bound at link time");
    }
    return BoundRun(*this);
  }

 private:
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool checked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  static constexpr bool checked = true;
#else
  static constexpr bool checked = false;
#endif
#else
  static constexpr bool checked = false;
#endif

  [[gnu::always_inline]] void made() {
    if constexpr (checked) {
      if (!granted_) broken("an operation through a refused run");
      if (left_ == 0) broken("more operations than the run was granted");
    }
    --left_;
  }
  [[noreturn]] static void broken(const char* what) noexcept;

  Machine& machine_;
  std::uint32_t left_;
  bool granted_;
  bool bound_;
};

}  // namespace VGA_GRAPHICS::platform
