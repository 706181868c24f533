// Random sequences of library operations with arbitrary 32-bit arguments, mixed with register
// pokes and BIOS calls of the fuzzer's own through the platform operations, on a fresh modelled
// PC for each input. A machine at the door checks every operation as it passes: the library writes
// video memory only in A0000h-A95FFh, and conventional memory only in the transfer buffer; it
// grants runs of operations at random and checks that each makes exactly its count, on the
// screen. After
// every step, only the errors documented for that operation may have escaped (and the machine's
// Stop, from a keystroke wait that no key can end).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "check.hpp"
#include "fuzz_input.hpp"
#include "library_state.hpp"
#include "pc/pc.hpp"
#include "vga_build/sanitizers.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

#ifdef VGA_ADDRESS_SANITIZER
// SCREEN_BUFFER sizes beyond any memory are legal and raise STORAGE_ERROR: the allocator must say
// no instead of ending the run. It says no above 1 GB, too: a larger block that the system grants
// (untouched, it costs nothing) costs the sanitizer an eighth of its size in shadow memory when it
// is freed, which would pass libFuzzer's memory limit, and seconds; and every request stays below
// libFuzzer's malloc limit (its memory limit, 2 GB), which would call it a crash.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}
#endif

namespace {

using namespace VGA_GRAPHICS;
namespace platform = VGA_GRAPHICS::platform;

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
  return text;
}

// The door's check: forwards every operation to the modelled PC. It grants runs at random
// (where the PC grants them too, passing them on to the PC's run), and checks that a granted run
// makes exactly the operations it was granted, with nothing else between them, and reaches only
// the screen.
class CheckedMachine final : public platform::Machine {
 public:
  CheckedMachine(pc::Pc& pc, std::uint32_t seed) : pc_(pc), random_(seed | 1u) {}
  ~CheckedMachine() override { end_of_run(); }

  void port_out(std::uint16_t port, std::uint8_t value) override {
    end_of_run();
    pc_.port_out(port, value);
  }
  void real_mode_interrupt(std::uint8_t vector, platform::REGISTER_SET& registers) override {
    end_of_run();
    pc_.real_mode_interrupt(vector, registers);
  }
  std::uint8_t video_read(std::uint32_t address) override {
    end_of_run();
    return pc_.video_read(address);
  }
  void video_write(std::uint32_t address, std::uint8_t value) override {
    end_of_run();
    check_screen("a video write", address);
    pc_.video_write(address, value);
  }
  std::uint8_t conventional_read(std::uint32_t address) override {
    end_of_run();
    return pc_.conventional_read(address);
  }
  void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) override {
    end_of_run();
    pc_.conventional_copy_in(address, length, buffer);
  }
  void conventional_copy_out(const void* buffer, std::size_t length,
                             std::uint32_t address) override {
    end_of_run();
    const platform::TransferBuffer transfer = pc_.transfer_buffer();
    if (address < transfer.address ||
        std::uint64_t{address} + length > std::uint64_t{transfer.address} + transfer.size) {
      fuzz::fail("a copy of " + hex(length) + " bytes to " + hex(address) +
                 ", outside the transfer buffer");
    }
    pc_.conventional_copy_out(buffer, length, address);
  }
  platform::TransferBuffer transfer_buffer() const override { return pc_.transfer_buffer(); }

 private:
  bool grant_run(std::uint32_t operations) override {
    end_of_run();
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    if ((random_ & 3u) == 0) return false;  // a quarter refused, whatever the PC would say
    run_.emplace(pc_, operations);
    if (!*run_) {
      run_.reset();
      return false;
    }
    asked_ = operations;
    left_ = operations;
    return true;
  }
  void granted_port_out(std::uint16_t port, std::uint8_t value) override {
    made();
    run_->port_out(port, value);
    ended();
  }
  std::uint8_t granted_video_read(std::uint32_t address) override {
    made();
    check_screen("a granted video read", address);
    const std::uint8_t value = run_->video_read(address);
    ended();
    return value;
  }
  void granted_video_write(std::uint32_t address, std::uint8_t value) override {
    made();
    check_screen("a granted video write", address);
    run_->video_write(address, value);
    ended();
  }

  static void check_screen(const char* what, std::uint32_t address) {
    if (address < 0xA0000 || address > 0xA95FF)
      fuzz::fail(std::string(what) + " at " + hex(address));
  }
  void made() {
    if (!run_ || left_ == 0) fuzz::fail("an operation past a granted run of " + hex(asked_));
    --left_;
  }
  void ended() {
    if (left_ == 0) run_.reset();
  }
  void end_of_run() {
    if (run_ && left_ != 0) {
      fuzz::fail("a granted run of " + hex(asked_) + " operations ended after " +
                 hex(asked_ - left_));
    }
    run_.reset();
  }

  pc::Pc& pc_;
  std::uint32_t random_;
  std::optional<platform::Run<pc::Pc>> run_;
  std::uint32_t asked_ = 0;
  std::uint32_t left_ = 0;
};

// The errors an operation may raise.
enum Allowed : unsigned {
  NONE = 0,
  NO_VGA = 1u << 0,
  NOT_IN_VGA = 1u << 1,
  NO_TXT_MODE = 1u << 2,
  BUFFER = 1u << 3,
  OUTSIDE = 1u << 4,
  STORAGE = 1u << 5,
  RANGE = 1u << 6,  // std::out_of_range, for a COLOR code above 16
  STOP = 1u << 7,   // the machine's: a keystroke wait with no key left
};

template <typename Step>
void step(const char* name, unsigned allowed, Step&& operation) {
  unsigned raised = 0;
  try {
    operation();
    return;
  } catch (const NO_VGA_ERROR&) {
    raised = NO_VGA;
  } catch (const NOT_IN_VGA_ERROR&) {
    raised = NOT_IN_VGA;
  } catch (const NO_TXT_MODE_ERROR&) {
    raised = NO_TXT_MODE;
  } catch (const SCREEN_BUFFER_ERROR&) {
    raised = BUFFER;
  } catch (const OUTSIDE_SCREEN_ERROR&) {
    raised = OUTSIDE;
  } catch (const STORAGE_ERROR&) {
    raised = STORAGE;
  } catch (const std::out_of_range&) {
    raised = RANGE;
  } catch (const pc::Stop&) {
    raised = STOP;
  } catch (const std::exception& error) {
    fuzz::fail(std::string(name) + " raised " + error.what());
  } catch (...) {
    fuzz::fail(std::string(name) + " raised something unknown");
  }
  if ((raised & allowed) == 0)
    fuzz::fail(std::string(name) + " raised an error it does not document");
}

COLOR colour(fuzz::Input& in) { return static_cast<COLOR>(in.byte() % 17); }

constexpr std::uint32_t TRANSFER_SIZES[] = {0, 16, 17, 64, 16384, 65536};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  pc::MachineConfig config;
  const std::uint8_t shape = in.byte();
  config.adapter = (shape & 0x80) != 0 ? pc::Adapter::ega : pc::Adapter::vga;
  config.transfer_buffer_size = TRANSFER_SIZES[shape % std::size(TRANSFER_SIZES)];
  config.start_mode = (shape & 0x40) != 0 ? in.byte() : 0x03;
  pc::Pc pc(config);
  CheckedMachine checked(pc, shape * 2654435761u + static_cast<std::uint32_t>(size));

  VGA_GRAPHICS::detail::reset_library_state();
  platform::attach(&checked);

  std::array<std::optional<SCREEN_BUFFER>, 3> buffers;
  PALETTE palette{};
  for (int count = 0; count < 48 && !in.empty(); ++count) {
    switch (in.byte() % 28) {
      case 0:
        step("INIT_VGA", NO_VGA | STORAGE, [] { INIT_VGA(); });
        break;
      case 1:
        step("CLOSE_VGA", NOT_IN_VGA | STORAGE | NO_TXT_MODE, [] { CLOSE_VGA(); });
        break;
      case 2:
        step("CLEAR_SCREEN", NOT_IN_VGA, [c = colour(in)] { CLEAR_SCREEN(c); });
        break;
      case 3: {
        const std::int32_t x = in.coordinate(), y = in.coordinate();
        step("PUT_PIXEL", NOT_IN_VGA | OUTSIDE, [&] { PUT_PIXEL(x, y, colour(in)); });
        break;
      }
      case 4: {
        const std::int32_t x = in.coordinate(), y = in.coordinate();
        step("GET_PIXEL", NOT_IN_VGA | OUTSIDE, [&] { static_cast<void>(GET_PIXEL(x, y)); });
        break;
      }
      case 5: {
        const std::int32_t x = in.coordinate(), y = in.coordinate();
        const COLOR c = colour(in);
        step("PUT_TEXT", NOT_IN_VGA | OUTSIDE, [&] { PUT_TEXT(x, y, c, in.text(100)); });
        break;
      }
      case 6: {
        const std::int32_t x = in.coordinate(), y1 = in.coordinate(), y2 = in.coordinate();
        step("DRAW_VERTICAL_LINE", NOT_IN_VGA | OUTSIDE,
             [&] { DRAW_VERTICAL_LINE(x, y1, y2, colour(in)); });
        break;
      }
      case 7: {
        const std::int32_t x1 = in.coordinate(), x2 = in.coordinate(), y = in.coordinate();
        step("DRAW_HORIZONTAL_LINE", NOT_IN_VGA | OUTSIDE,
             [&] { DRAW_HORIZONTAL_LINE(x1, x2, y, colour(in)); });
        break;
      }
      case 8: {
        const std::int32_t x1 = in.coordinate(), y1 = in.coordinate();
        const std::int32_t x2 = in.coordinate(), y2 = in.coordinate();
        step("DRAW_LINE", NOT_IN_VGA | OUTSIDE, [&] { DRAW_LINE(x1, y1, x2, y2, colour(in)); });
        break;
      }
      case 9: {
        const std::int32_t x1 = in.coordinate(), y1 = in.coordinate();
        const std::int32_t x2 = in.coordinate(), y2 = in.coordinate();
        step("FILL_BOX", NOT_IN_VGA | OUTSIDE, [&] { FILL_BOX(x1, y1, x2, y2, colour(in)); });
        break;
      }
      case 10: {
        const std::int32_t x = in.coordinate(), y = in.coordinate(), r = in.coordinate();
        step("DRAW_CIRCLE", NOT_IN_VGA | OUTSIDE, [&] { DRAW_CIRCLE(x, y, r, colour(in)); });
        break;
      }
      case 11: {
        auto& slot = buffers[in.byte() % buffers.size()];
        const std::int32_t width = in.coordinate(), height = in.coordinate();
        slot.reset();
        step("SCREEN_BUFFER", BUFFER | STORAGE, [&] { slot.emplace(width, height); });
        break;
      }
      case 12: {
        auto& slot = buffers[in.byte() % buffers.size()];
        const std::int32_t x = in.coordinate(), y = in.coordinate();
        if (slot)
          step("GET_SCREEN", NOT_IN_VGA | BUFFER | OUTSIDE, [&] { GET_SCREEN(*slot, x, y); });
        break;
      }
      case 13: {
        auto& slot = buffers[in.byte() % buffers.size()];
        const std::int32_t x = in.coordinate(), y = in.coordinate();
        const auto mode = static_cast<PUT_MODE>(in.byte() % 4);
        if (slot) {
          step("PUT_SCREEN", NOT_IN_VGA | BUFFER | OUTSIDE, [&] { PUT_SCREEN(*slot, x, y, mode); });
        }
        break;
      }
      case 14: {
        // A buffer moved into another slot: the source is left empty.
        auto& from = buffers[in.byte() % buffers.size()];
        auto& to = buffers[in.byte() % buffers.size()];
        if (from && &from != &to) to.emplace(std::move(*from));
        break;
      }
      case 15:
        step("GET_PALETTE", NOT_IN_VGA | STORAGE, [&] { palette = GET_PALETTE(); });
        break;
      case 16:
        step("SET_PALETTE", NOT_IN_VGA | STORAGE, [&] { SET_PALETTE(palette); });
        break;
      case 17: {
        const auto c = static_cast<COLOR>(in.byte());  // any code: above 16 is refused
        const std::uint8_t value = in.byte();
        step("SET_PALETTE_ENTRY", NOT_IN_VGA | RANGE,
             [&] { SET_PALETTE_ENTRY(palette, c, value); });
        break;
      }
      case 18: {
        const auto c = static_cast<COLOR>(in.byte());
        step("GET_PALETTE_ENTRY", NOT_IN_VGA | RANGE,
             [&] { static_cast<void>(GET_PALETTE_ENTRY(palette, c)); });
        break;
      }
      case 19:
        step("GET_VIDEO_MODE", NONE, [] { static_cast<void>(GET_VIDEO_MODE()); });
        break;
      case 20:
        step("SET_VIDEO_MODE", NONE, [m = in.byte()] { SET_VIDEO_MODE(m); });
        break;
      case 21:
        step("LOAD_FONT", NONE, [] { LOAD_FONT(); });
        break;
      case 22:
        step("RESET_REGISTERS", NONE, [] { RESET_REGISTERS(); });
        break;
      case 23:
        pc.type_key(static_cast<std::uint16_t>(in.word()));
        step("KEY_PRESSED", NONE, [] { static_cast<void>(KEY_PRESSED()); });
        break;
      case 24:
        step("GET_KEY_CODE", STOP, [] { static_cast<void>(GET_KEY_CODE()); });
        break;
      case 25:
        step("GET_KEY", STOP, [] { static_cast<void>(GET_KEY()); });
        break;
      case 26: {
        // A register poke: mostly the sequencer's and graphics controller's ports.
        static constexpr std::uint16_t PORTS[] = {0x3C4, 0x3C5, 0x3CE, 0x3CF};
        const std::uint8_t choice = in.byte();
        const auto port = choice < 192 ? PORTS[choice % 4] : static_cast<std::uint16_t>(in.word());
        const std::uint8_t value = in.byte();
        step("PORT_OUT", NONE, [&] { platform::PORT_OUT(port, value); });
        break;
      }
      default: {
        // A BIOS call of the fuzzer's own, with any registers.
        platform::REGISTER_SET registers;
        const std::uint8_t vector = (in.byte() & 1) != 0 ? 0x16 : 0x10;
        registers.AX = static_cast<std::uint16_t>(in.word());
        registers.BX = static_cast<std::uint16_t>(in.word());
        registers.CX = static_cast<std::uint16_t>(in.word());
        registers.DX = static_cast<std::uint16_t>(in.word());
        registers.ES = static_cast<std::uint16_t>(in.word());
        registers.BP = static_cast<std::uint16_t>(in.word());
        step("REAL_MODE_INTERRUPT", STOP,
             [&] { platform::REAL_MODE_INTERRUPT(vector, registers); });
        break;
      }
    }
  }
  platform::attach(nullptr);
  return 0;
}
