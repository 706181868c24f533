// The modelled PC: 1 MB of real-mode memory with the BIOS data area and the video ROM, a VGA
// adapter, the video BIOS (INT 10h), the keyboard BIOS (INT 16h) and a mouse driver (INT 33h).
// It implements the platform operations that the graphics library reaches the machine through.
//
// The parts, one folder each under pc/:
//   vga/               the VGA adapter (pc/vga/vga.hpp, its registers in pc/vga/registers.hpp)
//   bios/int10.cpp     INT 10h: mode set and query, palette registers, DAC, font information
//   bios/video_modes.* the register tables of the video modes
//   bios/int16.cpp     INT 16h and the keystroke buffer in the BIOS data area
//                      (pc/bios/data_area.hpp names every field of the data area)
//   bios/int33.cpp     INT 33h, the mouse driver, and its cursor on the picture (pc/mouse.hpp)
//   machine/input.cpp  keystrokes and pointer states from a script or a host, at their points
//                      (pc/input.hpp)
//   machine/pc.cpp     the platform operations, the memory map, the trace hook
//   machine/power_on.cpp  the ROM, the vectors and the data area at power-on, the start mode
//   machine/trace.cpp  the trace recorder (pc/trace.hpp)
//   font/make_font.cpp converts console fonts at build time into the ROM 8 x 14 and 8 x 16 fonts
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/bios/data_area.hpp"
#include "pc/input.hpp"
#include "pc/mouse.hpp"
#include "pc/trace.hpp"
#include "pc/vga/vga.hpp"
#include "vga_graphics/platform.hpp"

namespace pc {

using VGA_GRAPHICS::platform::REGISTER_SET;
using VGA_GRAPHICS::platform::TransferBuffer;

enum class Adapter { vga, ega };

// How the machine is built: the adapter kind, the transfer buffer, the mode at power-on and the
// mouse's buttons (2 or 3; 0: no mouse driver is loaded).
struct MachineConfig {
  Adapter adapter = Adapter::vga;
  std::uint32_t transfer_buffer_size = 16384;
  std::uint8_t start_mode = 0x03;
  std::uint8_t mouse_buttons = 2;
};

// Why the machine stopped the program. Thrown out of a BIOS call, past the program, to whoever
// runs it; not an error of the program's own, so it derives from no standard exception.
enum class StopReason {
  // INT 16h has to wait for a keystroke, and neither the buffer nor the host can ever give one.
  no_keystroke_left,
  // The program has polled for a keystroke (INT 16h AH=01h/11h) for Pc::POLL_LIMIT_TICKS timer
  // ticks of a clock that runs with its work, and nothing can ever answer (headless).
  polling_without_keystrokes,
  // The same for the mouse (INT 33h AX=0003h, 0005h, 0006h, 000Bh).
  polling_mouse_without_input,
};
struct Stop {
  StopReason reason;
};

class Pc;
namespace bios {
struct VideoMode;
struct VideoCall;
}  // namespace bios

// A front end: shows the picture and delivers keystrokes.
class Host {
 public:
  virtual ~Host() = default;
  // The keyboard BIOS has to wait: the buffer is empty and no scripted key is left. Returns true
  // once a keystroke may have been queued (the BIOS looks again and calls again if not), false
  // when none can ever come (the BIOS then throws Stop). May throw to end the run.
  virtual bool wait_for_keystroke(Pc& pc) = 0;
  // Called every TICK_INTERVAL platform operations while the program runs: the place to present
  // a frame or notice that the window was closed. Must be cheap when it does nothing.
  virtual void tick(Pc&) {}
  // The real time since the host started, which the BIOS timer tick count then follows (about
  // 18.2 ticks a second). nullopt, the default, makes the machine's clock run with the program's
  // work instead, one tick every TICK_INTERVAL platform operations, so that a run is reproducible;
  // then a program that only polls for keystrokes nobody can type is stopped after a while.
  // Asked at every tick and at every keystroke poll that finds the buffer empty.
  virtual std::optional<std::chrono::nanoseconds> real_time() { return std::nullopt; }
  // The program only polls for input, and none has come: IDLE_POLLS empty polls of the keyboard or
  // the mouse in a row, each within IDLE_GAP operations of the one before (a loop that waits for
  // input, not a look between pieces of work), and then at each further one. A host with real
  // time may rest a moment here, or until input comes, so that a waiting program does not keep
  // the processor busy; input it gives is seen from the next operation on. Never called headless,
  // whose clock runs with the work. May throw to end the run.
  virtual void idle(Pc&) {}
};

// The library's drawing compiled for the PC (pc/binding/): every Pc is made with it, so that the
// library's operations on a Pc are direct calls into its adapter.
const VGA_GRAPHICS::platform::Binding& binding() noexcept;

class Pc final : public VGA_GRAPHICS::platform::Machine {
 public:
  static constexpr std::uint32_t MEMORY_SIZE = 0x100000;
  static constexpr std::uint32_t TRANSFER_BUFFER_ADDRESS = 0x8A2C5;
  static constexpr std::uint32_t MAX_TRANSFER_BUFFER = 0x10000;
  static constexpr std::uint32_t VIDEO_ROM = 0xC0000;
  static constexpr std::uint32_t FONT_8X14_ADDRESS = 0xC1000;  // C000:1000
  static constexpr std::uint32_t FONT_8X16_ADDRESS = 0xC2000;  // C000:2000
  // Platform operations per host tick, and per BIOS timer tick while the clock runs with the work.
  static constexpr std::uint32_t TICK_INTERVAL = 4096;
  // Timer ticks (about ten seconds) that a program may poll INT 16h in vain with a clock that
  // runs with its work before the machine stops it.
  static constexpr std::uint32_t POLL_LIMIT_TICKS = 182;
  // Empty polls in a row, and the operations at most between two of them, that make the program
  // idle (Host::idle).
  static constexpr std::uint32_t IDLE_POLLS = 16;
  static constexpr std::uint32_t IDLE_GAP = 64;

  explicit Pc(const MachineConfig& config = {});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // ---- The platform operations (pc.cpp; the drawing ones inline) --------------------------------
  // Every operation is recorded while a trace is on, then counts down to the next tick. Both are
  // inline, so that a line is formatted where its operation is made (the port, and often the
  // value, known there); only the countdown's end is a call.
  void port_out(std::uint16_t port, std::uint8_t value) override {
    if (trace_) [[unlikely]]
      trace_->out(port, value);
    vga_.port_out(port, value);
    count();
  }
  std::uint8_t video_read(std::uint32_t address) override {
    const std::uint8_t value = vga_.read(address);
    if (trace_) [[unlikely]]
      trace_->read(address, value);
    count();
    return value;
  }
  void video_write(std::uint32_t address, std::uint8_t value) override {
    if (trace_) [[unlikely]]
      trace_->write(address, value);
    vga_.write(address, value);
    count();
  }
  void real_mode_interrupt(std::uint8_t vector, REGISTER_SET& registers) override;
  std::uint8_t conventional_read(std::uint32_t address) override;
  void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) override;
  void conventional_copy_out(const void* buffer, std::size_t length,
                             std::uint32_t address) override;
  TransferBuffer transfer_buffer() const override;

  // ---- The machine, for front ends and tests ----------------------------------------------------
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }

  // Real-mode memory as the processor sees it: RAM below A0000h, the VGA window, the ROMs above.
  // Addresses at or above 1 MB read FFh and ignore writes, as open bus does.
  std::uint8_t memory_read(std::uint32_t address);
  void memory_write(std::uint32_t address, std::uint8_t value);
  // Plain RAM and ROM bytes, without the VGA window (for the BIOS).
  std::uint8_t* ram() { return memory_.get(); }

  // Records every platform operation while set; nullptr stops recording.
  void set_trace(Trace* trace);
  void set_host(Host* host) { host_ = host; }

  // The platform operations made since power-on.
  std::uint64_t operations() const { return counted_ + (TICK_INTERVAL - countdown_); }

  // The BIOS timer tick count at 0040:006Ch, ticks since midnight (power-on is midnight).
  std::uint32_t timer_ticks() const;

  // ---- Keyboard (int16.cpp) ------------------------------------------------------------
  // Puts a keystroke word (scan code high, character low) into the BIOS buffer as the keyboard
  // interrupt does; false when the buffer is full (15 keystrokes) and the keystroke was dropped.
  bool type_key(std::uint16_t keystroke);
  std::size_t keys_buffered() const;
  // The shift-state flags at 0040:0017 (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt).
  void set_shift_flags(std::uint8_t flags);

  // Called once, before the first keystroke is read through INT 16h AH=00h.
  void on_first_key_read(std::function<void(Pc&)> action);
  // Called before every keystroke read through INT 16h AH=00h, after the first-read action.
  void on_key_read(std::function<void(Pc&)> action);
  // ---- Input from a script and from hosts (input.cpp) -------------------------------------------
  // Appends `inputs` to the script, which the machine delivers in order, each once those before it
  // are delivered:
  //   a key without a point as soon as the buffer has room (the first at once);
  //   a key with a point before that operation, or after it once the buffer has room;
  //   a pointer state without a point at the next INT 33h call other than a reset, one a call;
  //   a pointer state with a point before that operation;
  //   a pointer state with no mouse driver loaded: dropped when its turn comes.
  // A program that waits for a keystroke with none in the buffer gets the script up to its next
  // key at once, whatever points they name: nothing can reach them while it waits.
  void script_input(const std::vector<Input>& inputs);
  // Keys without points.
  void script_keys(const std::vector<std::uint16_t>& keystrokes);
  std::size_t scripted_input_left() const { return script_.size(); }
  // The pointer's new state from a host, seen from the next operation on. Dropped while the mouse
  // driver is not in use (none is loaded, or the program has not reset it yet).
  void point(const Pointer& pointer);
  // Called with every keystroke that enters or leaves the BIOS buffer and every pointer state
  // that reaches the driver, from a script, a host or the program (INT 16h AH=05h), in order.
  void on_input(std::function<void(const InputReport&)> action);

  // ---- The picture (input.cpp) ------------------------------------------------------------------
  // The picture the monitor shows now with the mouse cursor over it (draw_mouse_cursor): for the
  // outputs, which a replay makes again bit for bit.
  void render(Frame& frame);
  // The mouse cursor as the outputs' next picture shows it (render() draws it so), for an output
  // that keeps the adapter's picture up to date itself (Vga::update) and draws the cursor over it.
  MouseCursor picture_cursor();
  // The cursor with every pointer state a host has given so far, for a live view of the screen
  // (its position may lead the outputs' by the operation that has not been made yet).
  MouseCursor live_cursor();

 private:
  // An INT 10h call's services reach the adapter, memory and data area (int10.cpp).
  friend struct bios::VideoCall;

  // A granted run: counted here at once when no trace is on and no tick falls among its
  // operations, which then skip the countdown.
  template <class>
  friend class VGA_GRAPHICS::platform::Run;
  bool grant_run(std::uint32_t operations) override {
    if (trace_ || countdown_ <= operations) return false;
    countdown_ -= operations;
    return true;
  }
  void granted_port_out(std::uint16_t port, std::uint8_t value) override {
    vga_.port_out(port, value);
  }
  std::uint8_t granted_video_read(std::uint32_t address) override { return vga_.read(address); }
  void granted_video_write(std::uint32_t address, std::uint8_t value) override {
    vga_.write(address, value);
  }

  void count() {
    if (--countdown_ == 0) [[unlikely]]
      countdown_ended();
  }
  [[gnu::noinline]] void countdown_ended();
  void tick();
  void advance_clock(std::uint64_t ticks);
  // A poll found no input; throws Stop with `reason` once that has gone on for too long.
  void empty_poll(StopReason reason);
  // Fills the BIOS data area and the video ROM and sets the start mode (power_on.cpp).
  void power_on();
  // INT 10h (int10.cpp).
  void video_bios(REGISTER_SET& registers);
  void set_mode(const bios::VideoMode& mode, bool keep_memory);
  // INT 16h (int16.cpp).
  void keyboard_bios(REGISTER_SET& registers);
  std::optional<std::uint16_t> next_keystroke(bool remove);
  void wait_for_keystroke();
  // INT 33h (int33.cpp).
  void mouse_bios(REGISTER_SET& registers);
  MouseScreen mouse_screen() const;
  // Input (input.cpp). Where the script and the hosts' input are delivered: at a picture for the
  // outputs (inputs with points up to the last operation made), at an operation that looks at
  // the keyboard (up to the one being made), the same at an INT 33h call with one pointer state
  // without a point, and at a wait for a keystroke (up to the script's next key).
  enum class Feed { picture, operation, mouse_call, wait };
  void feed_input(Feed feed);
  bool store_key(std::uint16_t keystroke, std::uint64_t point);
  void deliver_pointer(const Pointer& pointer, std::uint64_t point);
  void note_key_poll() { last_key_poll_ = operations() + 1; }
  // An operation reads `length` bytes of memory at `address`: the keystroke buffer's part of the
  // data area among them is a keyboard poll.
  void reads_memory(std::uint32_t address, std::size_t length);
  // The BIOS data area, segment 0040h.
  bios::DataArea data_area() { return bios::DataArea(memory_.get()); }
  const bios::DataArea data_area() const { return bios::DataArea(memory_.get()); }

  // Memory comes zero-filled from calloc, which takes fresh pages from the system untouched: a
  // run pays only for the pages it writes.
  struct FreeMemory {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
  };
  static std::unique_ptr<std::uint8_t[], FreeMemory> zeroed_memory();

  MachineConfig config_;
  std::unique_ptr<std::uint8_t[], FreeMemory> memory_;
  Vga vga_;
  Trace* trace_ = nullptr;
  Host* host_ = nullptr;
  // Operations left until the next tick; 64-bit, a type no register or plane shares, so that
  // the compiler keeps it apart from the adapter's words.
  std::uint64_t countdown_ = TICK_INTERVAL;
  std::uint64_t counted_ = 0;  // operations before the countdown last started from TICK_INTERVAL
  std::uint64_t ticks_ = 0;    // timer ticks since power-on
  std::uint64_t real_time_ticks_ = 0;           // the host's real time in ticks at the last tick
  std::optional<std::uint64_t> polling_since_;  // ticks_ at the first of a row of empty polls
  bool input_since_poll_ = false;               // input was delivered since the last empty poll
  std::uint64_t last_empty_poll_ = 0;           // operations() at the last empty poll
  std::uint32_t idle_polls_ = 0;                // empty polls in a row, IDLE_GAP apart at most
  bool idle_ = false;                           // the host is told once the poll is made
  std::function<void(Pc&)> first_key_read_;
  std::function<void(Pc&)> key_read_;
  bios::MouseDriver mouse_;
  std::deque<Input> script_;
  struct HostPointer {
    Pointer pointer;
    std::uint64_t point;
    bool moves;  // the same buttons as the state before it
  };
  std::deque<HostPointer> host_pointer_;  // from a host, until their operation comes
  std::uint8_t host_buttons_ = 0;         // of the host's last state
  std::uint64_t last_key_poll_ = 0;
  std::function<void(const InputReport&)> input_report_;
};

// The ROM character sets, code page 437: row r of glyph g at height * g + r, bit 7 leftmost.
// The 8 x 14 set is the EGA's text font and the graphics modes'; the 8 x 16 set the VGA's text
// font.
extern const std::array<std::uint8_t, std::size_t{256} * 14> FONT_8X14;
extern const std::array<std::uint8_t, std::size_t{256} * 16> FONT_8X16;

}  // namespace pc

// The PC's runs: counted at once by the machine when it grants them (no trace on and no tick
// among their operations), and made through a burst of its adapter, which keeps the adapter's
// decoded registers and latch in the run.
template <>
class VGA_GRAPHICS::platform::Run<pc::Pc> : public RunCheck {
 public:
  Run(pc::Pc& pc, std::uint32_t operations) noexcept
      : RunCheck(pc.grant_run(operations), operations), burst_(pc.vga_) {
    if (*this) burst_.begin();
  }
  ~Run() {
    if (*this) burst_.end();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void port_out(std::uint16_t port, std::uint8_t value) {
    made();
    burst_.port_out(port, value);
  }
  std::uint8_t video_read(std::uint32_t address) {
    made();
    return burst_.read(address);
  }
  void video_write(std::uint32_t address, std::uint8_t value) {
    made();
    burst_.write(address, value);
  }

 private:
  // Begun only for a granted run: a refused one's operations reach the adapter on their own.
  pc::Vga::Burst burst_;
};
