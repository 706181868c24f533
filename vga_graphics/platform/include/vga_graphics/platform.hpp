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

  // Plain runs. A caller about to make exactly `operations` port writes and video memory reads
  // and writes may ask for them as a plain run. A machine that says true has taken them into
  // account as it does every operation (for the modelled PC: no trace records them and no tick
  // falls among them), and the caller then makes exactly them, through the plain_ entries below;
  // false, and the caller makes them through the ordinary entries. Either way the machine sees
  // the same operations in the same order. The default says false; it is marked cold so that the
  // compiler does not take it for the machine a program is likely to have.
  [[gnu::cold]] virtual bool plain_run(std::uint32_t operations) {
    static_cast<void>(operations);
    return false;
  }
  // The plain entries by default are the ordinary operations (also cold: a machine that grants
  // plain runs has its own).
  [[gnu::cold]] virtual void plain_port_out(std::uint16_t port, std::uint8_t value) {
    port_out(port, value);
  }
  [[gnu::cold]] virtual std::uint8_t plain_video_read(std::uint32_t address) {
    return video_read(address);
  }
  [[gnu::cold]] virtual void plain_video_write(std::uint32_t address, std::uint8_t value) {
    video_write(address, value);
  }
};

namespace detail {
// The attached machine. Never null: with nothing attached it points at a machine whose every
// operation throws std::logic_error.
extern Machine* machine;
}  // namespace detail

// Makes `machine` the one that every platform operation reaches; nullptr detaches. The machine
// must outlive its attachment.
void attach(Machine* machine) noexcept;

// The operations are forced inline: each is one call through the attached machine, and where the
// build can see which machine that is (link-time optimisation of a program with one machine),
// the compiler can inline the machine's operation in its place.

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

// A plain run of exactly `operations` port writes and video memory reads and writes
// (Machine::plain_run): true, and the caller makes them through PLAIN_PORT_OUT, PLAIN_VIDEO_READ
// and PLAIN_VIDEO_WRITE; false, and through the ordinary operations.
[[gnu::always_inline]] inline bool PLAIN_RUN(std::uint32_t operations) {
  return detail::machine->plain_run(operations);
}
[[gnu::always_inline]] inline void PLAIN_PORT_OUT(std::uint16_t port, std::uint8_t value) {
  detail::machine->plain_port_out(port, value);
}
[[gnu::always_inline]] inline std::uint8_t PLAIN_VIDEO_READ(std::uint32_t address) {
  return detail::machine->plain_video_read(address);
}
[[gnu::always_inline]] inline void PLAIN_VIDEO_WRITE(std::uint32_t address, std::uint8_t value) {
  detail::machine->plain_video_write(address, value);
}

// The machine's transfer buffer.
[[gnu::always_inline]] inline TransferBuffer TRANSFER_BUFFER() {
  return detail::machine->transfer_buffer();
}

}  // namespace VGA_GRAPHICS::platform
