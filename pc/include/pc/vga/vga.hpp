// The VGA adapter: sequencer, CRT controller, graphics controller, attribute controller, DAC,
// the four 64 KB planes with their latches, and the picture they make.
//
// Registers are kept as the hardware holds them and decoded into ready-to-use fields when they
// are written, so that the memory path is a handful of operations on 32-bit words: the four
// planes' bytes at one address are one word, and so is the latch.
//
// Register files. Each register keeps only the bits the IBM VGA implements; reserved bits read
// back as 0 (for instance Map Mask keeps bits 0-3, GC 5 bits 0-1 and 3-6, a palette register bits
// 0-5). The CRT controller's registers keep all eight bits. The index registers keep the bits the
// hardware decodes: 3 for the sequencer, 4 for the graphics controller, 5 for the CRT controller
// and 5 plus the palette address source bit for the attribute controller. An index beyond that
// width therefore wraps (3C4h <- 0Ah selects Map Mask, as on the IBM adapter). An index inside the
// width that names no register (sequencer 5-7, graphics 9-15, CRTC 19h-1Fh, attribute 15h-1Fh)
// is a hole: data writes to it are dropped and reads return FFh; no other register changes.
//
// Port rules that follow the hardware:
//   - Misc Output bit 0 moves the CRT controller and Input Status 1 between 3Dxh (set) and 3Bxh
//     (clear); the other block is not decoded.
//   - CRTC 11h bit 7 write-protects CRTC 00h-07h through the ports (CRTC 07h bit 4 stays
//     writable). The set_crtc() back door ignores the protection.
//   - 3C0h alternates between index and data; reading 3BAh/3DAh (whichever is decoded) returns it
//     to index. While the palette address source (index bit 5) is set the palette registers
//     00h-0Fh ignore data writes through 3C0h and the display shows the picture; while it is clear
//     the palette can be loaded and the screen shows only the overscan colour. set_attribute()
//     writes the palette regardless.
//   - Input Status 1 (3BAh/3DAh) models the retrace timing by counting reads: bit 0 (display
//     disabled) toggles on every read and bits 0 and 3 (vertical retrace) are set for 8 reads out
//     of every 64, so polling loops end.
//   - The DAC has a write index (3C8h) and a read index (3C7h; the write index becomes read index
//     + 1). Writes through 3C9h are gathered red, green, blue and stored together after the blue
//     one; reads through 3C9h give red, green, blue. Either index advances after the third
//     component. 3C7h reads 03h after a read index was set, 00h after a write index; 3C8h reads
//     the write index. Components keep 6 bits.
//   - Misc Output bit 1 (RAM enable) clear: the processor reaches no video memory.
//
// Memory addressing (processor side; `offset` is the address minus the window base, kept to
// 16 bits, so the 128 KB window sees the planes twice):
//   - sequential (Seq 4 bit 2 set for writes, GC 5 bit 4 clear for reads): every plane at the
//     offset, writes to the planes in Map Mask, reads from the plane in Read Map Select;
//   - odd/even (Seq 4 bit 2 clear for writes, GC 5 bit 4 set for reads): an even offset reaches
//     planes 0 and 2, an odd one planes 1 and 3 (reads: Read Map Select bit 1 picks the pair);
//   - chain 4 (Seq 4 bit 3): offset bits 0-1 pick the plane, for writes and reads alike;
//   - GC 6 bit 1 (chain odd/even) clears offset bit 0 (and chain 4 clears bits 0-1) before the
//     planes are addressed. The odd/even page bit (Misc Output bit 5) is not modelled.
// So text mode 03h keeps character n of the screen at offset 2n of plane 0 (processor B8000h+2n),
// its attribute at offset 2n of plane 1 (B8000h+2n+1), and glyph g of character map 0 at
// offsets 32g to 32g+31 of plane 2.
//
// Implemented in (pc/vga/):
//   ports.cpp      port decoding: index and data ports, the attribute flip-flop, Input Status 1
//   registers.cpp  the register files, power-on state and the decoding into ready-to-use fields
//   dac.cpp        the DAC's colour table and its index and data ports
//   memory.cpp     the memory window, read modes 0 and 1, write modes 0 to 3
//   render.cpp     the picture: graphics and text modes through the attribute palette and DAC
// The register names and bits are in pc/vga/registers.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/vga/registers.hpp"

namespace pc {

// A picture as the monitor shows it: width x height pixels, 0x00RRGGBB each, row by row.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The rows [first, last) of a picture.
struct RowSpan {
  int first = 0;
  int last = 0;
  bool empty() const { return first >= last; }
};

// The four planes' bytes at one offset, plane n in bits 8n..8n+7: a type of its own, so that the
// compiler knows a store to the planes leaves the registers' words as they were, and the other
// way round.
struct PlaneWord {
  std::uint32_t bits = 0;
};

// A picture kept up to date by Vga::update(): the frame, and what the adapter held when it was
// drawn, so that a later update draws again only the rows whose memory changed.
class LivePicture {
 public:
  const Frame& frame() const { return frame_; }

  // The adapter's own record of where a row's pixels come from: the CRT controller's row start,
  // row scan and panning for it, and the lowest and highest plane offsets it fetches.
  struct Row {
    std::uint32_t row_start = 0, row_scan = 0;
    int shift = 0;
    std::uint32_t low = 1, high = 0;  // none
  };

 private:
  friend class Vga;
  Frame frame_;
  bool drawn_ = false;
  std::vector<std::uint32_t> shaping_;  // the registers and DAC entries it was drawn with
  std::vector<PlaneWord> planes_;       // the planes as they were
  std::vector<Row> rows_;
  // The plane offsets any row reads, [first, last] each: the rows' fetches, and in text modes the
  // two character maps, on which every row depends.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> read_;
  bool glyphs_ = false;                     // read_ ends with the character maps
  std::vector<std::uint32_t> shaping_now_;  // scratch: the registers and DAC entries now
  std::vector<std::uint32_t> changed_;      // scratch: the blocks of plane words that changed
};

// The 16 plane masks: bit n of the index becomes byte n all ones.
inline constexpr std::array<std::uint32_t, 16> PLANE_MASKS = [] {
  std::array<std::uint32_t, 16> masks{};
  for (unsigned bits = 0; bits < 16; ++bits) {
    for (unsigned n = 0; n < 4; ++n) {
      if (bits & (1u << n)) masks[bits] |= 0xFFu << (8 * n);
    }
  }
  return masks;
}();

// Expands a 4-bit plane mask to a 32-bit byte mask: bit n becomes byte n all ones. Bits 4-7 are
// ignored.
constexpr std::uint32_t expand_planes(std::uint32_t bits) { return PLANE_MASKS[bits & 0x0Fu]; }

class Vga {
 public:
  static constexpr std::size_t PLANE_SIZE = 0x10000;
  // The largest picture render() makes; a larger one set up in the CRT controller is cut to it.
  static constexpr int MAX_FRAME_WIDTH = 800;
  static constexpr int MAX_FRAME_HEIGHT = 600;

  // A DAC entry: three 6-bit components.
  struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };

  // The raw register state, as the registers read back, and the adapter's other internal state,
  // in the adapter's parts. Registers are held in 32-bit words: storing one never makes the
  // compiler reload the others.
  struct Registers {
    // The sequencer and graphics controller have a slot for every index their index register
    // decodes, so that a data write needs no range test; the holes' slots stay 0.
    struct Sequencer {
      std::uint32_t index = 0;  // 3C4h
      std::array<std::uint32_t, vga::SEQ_SLOTS> file{};
    };
    struct GraphicsController {
      std::uint32_t index = 0;  // 3CEh
      std::array<std::uint32_t, vga::GC_SLOTS> file{};
    };
    struct CrtController {
      std::uint32_t index = 0;  // 3B4h/3D4h
      std::array<std::uint32_t, vga::CRTC_COUNT> file{};
    };
    struct AttributeController {
      std::uint32_t index = 0;  // 3C0h address register, bit 5 the palette address source
      bool flip_flop = false;   // false: the next 3C0h write is an index
      std::array<std::uint32_t, vga::ATTR_COUNT> file{};
    };
    struct Dac {
      std::array<Rgb, 256> table{};
      std::uint32_t mask = 0xFF;  // 3C6h, the PEL mask
      std::uint8_t write_index = 0;
      std::uint8_t read_index = 0;
      int component = 0;  // next of red, green, blue
      Rgb latch{};        // the components written so far
      bool reading = false;
    };
    // Misc Output, Feature Control and Input Status 1.
    struct General {
      std::uint32_t misc_output = 0;
      std::uint32_t feature_control = 0;
      std::uint32_t status_reads = 0;  // Input Status 1 reads, the retrace model's clock
    };

    Sequencer sequencer;
    GraphicsController graphics;
    CrtController crtc;
    AttributeController attribute;
    General general;
    Dac dac;
    std::uint32_t latch = 0;  // the memory's latches, plane n in bits 8n..8n+7
  };

  Vga();

  // Power-on state: every register zero, memory cleared, the DAC black, the PEL mask FFh, the
  // attribute flip-flop at index and the DAC in write state at index 0.
  void reset();

  // ---- ports.cpp (the graphics controller's and sequencer's ports inline, below) ----------------
  // I/O ports 3B0h-3DFh. Writes to ports the adapter does not decode are ignored; reads of them
  // return FFh. The attribute controller's address/data flip-flop is reset by reading 3BAh/3DAh.
  void port_out(std::uint16_t port, std::uint8_t value);
  std::uint8_t port_in(std::uint16_t port);

  // ---- registers.cpp ----------------------------------------------------------------------------
  // Register files by index, for the BIOS and for tests. Out-of-range indexes read FFh and are
  // ignored on write. Values are kept to the register's implemented bits.
  std::uint8_t sequencer(std::uint8_t index) const;
  std::uint8_t graphics(std::uint8_t index) const;
  std::uint8_t crtc(std::uint8_t index) const;
  std::uint8_t attribute(std::uint8_t index) const;
  std::uint8_t misc_output() const;
  void set_sequencer(std::uint8_t index, std::uint8_t value);
  void set_graphics(std::uint8_t index, std::uint8_t value);
  void set_crtc(std::uint8_t index, std::uint8_t value);
  void set_attribute(std::uint8_t index, std::uint8_t value);
  void set_misc_output(std::uint8_t value);

  // ---- dac.cpp ----------------------------------------------------------------------------------
  // The DAC: 256 entries of three 6-bit components.
  Rgb dac(std::uint8_t index) const;
  void set_dac(std::uint8_t index, Rgb colour);  // components kept to 6 bits
  std::uint8_t dac_mask() const;                 // 3C6h, the PEL mask

  // ---- memory.cpp (the processor's reads and writes inline, below)
  // ------------------------------- True when the graphics controller's memory map (GC 6 bits 2-3)
  // decodes `address` (A0000h-BFFFFh, A0000h-AFFFFh, B0000h-B7FFFh or B8000h-BFFFFh) and Misc
  // Output bit 1 enables the processor's access to video memory.
  bool decodes(std::uint32_t address) const;

  // A processor read or write through the memory window. An address outside the decoded window
  // reads FFh and writes nothing. Reads load the latches.
  std::uint8_t read(std::uint32_t address);
  void write(std::uint32_t address, std::uint8_t value);

  // A burst of port writes and memory reads and writes with nothing else reaching the adapter
  // meanwhile (below).
  class Burst;

  // Direct plane access, bypassing the write logic: for the BIOS (clearing, loading fonts) and
  // for tests. Offsets are kept to 16 bits; a plane outside 0-3 reads FFh and ignores writes.
  std::uint8_t plane_byte(int plane, std::uint32_t offset) const;
  void set_plane_byte(int plane, std::uint32_t offset, std::uint8_t value);
  // Every offset of the four planes at once: plane n takes byte n of `word`.
  void fill_planes(std::uint32_t word);
  std::uint32_t latch() const;  // plane n in bits 8n..8n+7

  // ---- render.cpp -------------------------------------------------------------------------------
  // The picture the monitor shows now, sized from the CRT controller (640 x 480 in mode 12h,
  // 640 x 350 in the 8 x 14 text mode). The frame's storage is reused.
  void render(Frame& frame) const;
  // The size of the picture render() makes now.
  struct FrameSize {
    int width = 0;
    int height = 0;
  };
  FrameSize frame_size() const;
  // The colours, 0x00RRGGBB, that the attribute controller and the DAC make of the 4-bit pixel
  // values 0 to 15 now (the text attributes' and the 16-colour modes' colours).
  std::array<std::uint32_t, 16> colours() const;
  // `picture` made what render() would make now, drawing again only the rows whose plane words
  // changed since the last update while the registers and DAC entries that shape the picture
  // stayed as they were; any change of those draws it whole. The rows that may differ from the
  // picture before (all of them after a whole drawing).
  RowSpan update(LivePicture& picture) const;

 private:
  friend class Burst;

  // The write path for GC 3 and 5: write mode 0 without rotation or logical function, the same
  // with a logical function, anything else.
  static constexpr std::uint32_t DIRECT_WRITE = 0;
  static constexpr std::uint32_t FUNCTION_WRITE = 1;
  static constexpr std::uint32_t GENERAL_WRITE = 2;

  // What the memory path needs, decoded when the registers it comes from are written, so that a
  // write or read uses it as it stands. Kept in 32-bit words, as the registers are.
  struct Decoded {
    // Write path: the planes an offset reaches, Map Mask applied, by offset & write_select.
    std::array<std::uint32_t, 4> write_planes{};
    std::uint32_t write_select = 0;  // 0 sequential, 1 odd/even, 3 chain 4
    // Write mode 0 without rotation (GC 3 and 5), the cases drawing uses, take a short path.
    std::uint32_t write_path = DIRECT_WRITE;
    // For that path: the planes that keep the processor's byte (GC 1 clear, expanded), the
    // set/reset colour in the others (GC 0 and 1), the logical function (GC 3 bits 3-4) and the
    // Bit Mask in every plane (GC 8).
    std::uint32_t processor_planes = ~0u;
    std::uint32_t set_reset_data = 0;
    std::uint32_t function = 0;
    std::uint32_t bit_mask = 0;
    // Read path.
    std::array<std::uint32_t, 4> read_shift{};  // 8 x plane read, by offset & read_select
    std::uint32_t read_select = 0;              // 0 sequential, 1 odd/even, 3 chain 4
    std::uint32_t read_mode_1 = 0;              // GC 5 bit 3
    std::uint32_t colour_compare = 0;           // GC 2 expanded
    std::uint32_t colour_care = 0;              // GC 7 expanded: the planes compared
    // Both.
    std::uint32_t offset_mask = 0xFFFF;   // chain 4 / chain odd/even clear the low bits
    std::uint32_t window_base = 0xA0000;  // GC 6 memory map
    std::uint32_t window_size = 0;        // 0 while Misc Output bit 1 disables the memory
  };

  // The memory path with the decoded state `d` (a Decoded, or a burst's view of one) and the
  // latch `latch`: the adapter's own, and a burst's with its copies.
  template <class D>
  std::uint8_t read_with(const D& d, PlaneWord* planes, std::uint32_t& latch,
                         std::uint32_t address);
  template <class D>
  void write_with(const D& d, PlaneWord* planes, std::uint32_t latch, std::uint32_t address,
                  std::uint8_t value);
  // memory.cpp: read mode 1's result for the latched planes; a write through the other write
  // modes, or with rotation, at `relative` in the window.
  std::uint8_t compare_colours(std::uint32_t latch) const;
  void write_general(std::uint32_t relative, std::uint8_t value, std::uint32_t latch);
  // registers.cpp
  // The data port writes, `index` as the index register holds it.
  void write_sequencer(std::uint32_t index, std::uint8_t value);
  void write_graphics(std::uint32_t index, std::uint8_t value);
  void set_sequencer_other(std::uint32_t index);
  void set_graphics_other(std::uint32_t index);
  void decode();
  void decode_write_planes();
  void decode_read_map();
  void decode_offset_mask();
  void decode_window();
  void decode_write_path();
  void decode_set_reset();
  // ports.cpp
  void port_out_other(std::uint16_t port, std::uint8_t value);
  void attribute_port_write(std::uint8_t value);
  void crtc_port_write(std::uint8_t value);
  std::uint8_t input_status_1();
  bool crtc_at(std::uint16_t port) const;
  // dac.cpp
  void dac_data_write(std::uint8_t value);
  std::uint8_t dac_data_read();

  Registers registers_;
  Decoded decoded_;
  // The planes: 64 KB words, plane n in bits 8n..8n+7 of each.
  std::vector<PlaneWord> planes_;
};

// ---- The hot paths, inline: drawing code rewrites the graphics controller and Map Mask and goes
// through the memory window all the time
// -----------------------------------------------------------

namespace vga_detail {

constexpr std::uint32_t BYTES = 0x01010101u;

constexpr std::uint32_t rotate_right(std::uint32_t value, std::uint32_t count) {
  return ((value >> count) | (value << (8 - count))) & 0xFFu;
}

// GC 3 bits 3-4: replace, AND, OR or XOR with the latches.
constexpr std::uint32_t combine(std::uint32_t data, std::uint32_t latch, std::uint32_t function) {
  switch (function) {
    case 1:
      return data & latch;
    case 2:
      return data | latch;
    case 3:
      return data ^ latch;
    default:
      return data;
  }
}

}  // namespace vga_detail

inline void Vga::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case vga::GC_INDEX:
      registers_.graphics.index = value & vga::GC_INDEX_BITS;
      return;
    case vga::GC_DATA:
      write_graphics(registers_.graphics.index, value);
      return;
    case vga::SEQ_INDEX:
      registers_.sequencer.index = value & vga::SEQ_INDEX_BITS;
      return;
    case vga::SEQ_DATA:
      write_sequencer(registers_.sequencer.index, value);
      return;
    default:
      port_out_other(port, value);
      return;
  }
}

// GC 0, 1 and 8, which drawing rewrites all the time, are decoded here, inline; the others with
// decoded fields in set_graphics_other().
inline void Vga::write_graphics(std::uint32_t index, std::uint8_t value) {
  const std::uint32_t bits = value & vga::GC_SLOT_BITS[index];
  registers_.graphics.file[index] = bits;
  Decoded& d = decoded_;
  switch (index) {
    case vga::GC_SET_RESET:
      d.set_reset_data = expand_planes(bits) & ~d.processor_planes;
      return;
    case vga::GC_ENABLE_SET_RESET:
      d.processor_planes = ~expand_planes(bits);
      d.set_reset_data =
          expand_planes(registers_.graphics.file[vga::GC_SET_RESET]) & ~d.processor_planes;
      return;
    case vga::GC_BIT_MASK:
      d.bit_mask = vga_detail::BYTES * bits;
      return;
    default: {
      constexpr std::uint32_t decoded = 1u << vga::GC_COLOUR_COMPARE | 1u << vga::GC_DATA_ROTATE |
                                        1u << vga::GC_READ_MAP_SELECT | 1u << vga::GC_MODE |
                                        1u << vga::GC_MISC | 1u << vga::GC_COLOUR_DONT_CARE;
      if ((decoded >> index) & 1u) set_graphics_other(index);
      return;
    }
  }
}

inline void Vga::set_graphics(std::uint8_t index, std::uint8_t value) {
  if (index < vga::GC_COUNT) write_graphics(index, value);
}

// Map Mask and the memory mode have fields decoded from them.
inline void Vga::write_sequencer(std::uint32_t index, std::uint8_t value) {
  registers_.sequencer.file[index] = value & vga::SEQ_SLOT_BITS[index];
  if (index == vga::SEQ_MAP_MASK || index == vga::SEQ_MEMORY_MODE) set_sequencer_other(index);
}

inline void Vga::set_sequencer(std::uint8_t index, std::uint8_t value) {
  if (index < vga::SEQ_COUNT) write_sequencer(index, value);
}

inline bool Vga::decodes(std::uint32_t address) const {
  return address - decoded_.window_base < decoded_.window_size;
}

template <class D>
inline std::uint8_t Vga::read_with(const D& d, PlaneWord* planes, std::uint32_t& latch,
                                   std::uint32_t address) {
  const std::uint32_t relative = address - d.window_base;
  if (relative >= d.window_size) return 0xFF;
  latch = planes[relative & d.offset_mask].bits;
  if (d.read_mode_1) [[unlikely]]
    return compare_colours(latch);
  return static_cast<std::uint8_t>(latch >> d.read_shift[relative & d.read_select]);
}

inline std::uint8_t Vga::read(std::uint32_t address) {
  return read_with(decoded_, planes_.data(), registers_.latch, address);
}

// A plane word holds the four planes' bytes at one offset (plane n in bits 8n..8n+7), so the
// write logic works on all four planes at once: the CPU byte or the set/reset colour becomes a
// word, the logical function combines it with the latch word, the bit mask picks new or latched
// bits, and the planes selected for the write take the result. Write modes 1 to 3 and rotation
// take the general path (memory.cpp).
template <class D>
inline void Vga::write_with(const D& d, PlaneWord* planes, std::uint32_t latch,
                            std::uint32_t address, std::uint8_t value) {
  using vga_detail::BYTES;
  const std::uint32_t relative = address - d.window_base;
  if (relative >= d.window_size) return;
  if (d.write_path == GENERAL_WRITE) [[unlikely]]
    return write_general(relative, value, latch);
  const std::uint32_t selected = d.write_planes[relative & d.write_select];
  // Set/reset replaces the CPU byte in the planes that Enable Set/Reset selects.
  std::uint32_t data = (BYTES * value & d.processor_planes) | d.set_reset_data;
  if (d.write_path == FUNCTION_WRITE) data = vga_detail::combine(data, latch, d.function);
  data = (data & d.bit_mask) | (latch & ~d.bit_mask);
  // Through the plane word, not a reference to its bits: so the compiler keeps it apart.
  PlaneWord& word = planes[relative & d.offset_mask];
  word.bits = (word.bits & ~selected) | (data & selected);
}

inline void Vga::write(std::uint32_t address, std::uint8_t value) {
  write_with(decoded_, planes_.data(), registers_.latch, address, value);
}

// A burst: port writes and memory reads and writes, each made on the adapter as through its own
// entries, so that the adapter is the same after every one of them but for the latch, which it
// has back when the burst ends; nothing else may reach the adapter between begin() and end(). The
// burst keeps a view of the decoded state (its words copied, its tables referred to) and the latch,
// which follow every change, so that its reads and writes take them from where the compiler can
// hold them in registers, whatever the adapter's memory may have gone through, instead of reloading
// them from the adapter.
class Vga::Burst {
 public:
  explicit Burst(Vga& vga) noexcept : vga_(vga) {}
  Burst(const Burst&) = delete;
  Burst& operator=(const Burst&) = delete;

  // The burst begins: the view takes the adapter's state.
  void begin() {
    view_.take(vga_.decoded_, vga_.planes_.data());
    latch_ = vga_.registers_.latch;
  }
  // The burst ends: the latch goes back to the adapter.
  void end() { vga_.registers_.latch = latch_; }

  void port_out(std::uint16_t port, std::uint8_t value) {
    vga_.port_out(port, value);
    const Decoded& d = vga_.decoded_;
    switch (port) {
      case vga::GC_INDEX:
      case vga::SEQ_INDEX:
        return;  // nothing decoded changes
      case vga::GC_DATA:
        // The registers drawing rewrites all the time change their own fields (write_graphics).
        switch (vga_.registers_.graphics.index) {
          case vga::GC_SET_RESET:
            view_.set_reset_data = d.set_reset_data;
            return;
          case vga::GC_ENABLE_SET_RESET:
            view_.processor_planes = d.processor_planes;
            view_.set_reset_data = d.set_reset_data;
            return;
          case vga::GC_BIT_MASK:
            view_.bit_mask = d.bit_mask;
            return;
          default:
            break;
        }
        break;
      default:
        break;
    }
    view_.take(d, vga_.planes_.data());
  }
  std::uint8_t read(std::uint32_t address) {
    return vga_.read_with(view_, view_.planes, latch_, address);
  }
  void write(std::uint32_t address, std::uint8_t value) {
    vga_.write_with(view_, view_.planes, latch_, address, value);
  }

 private:
  // The decoded state as the memory path uses it, by the same names (its tables referred to,
  // so that the view is words the compiler can hold in registers), and the planes.
  struct View {
    PlaneWord* planes = nullptr;
    const std::uint32_t* write_planes = nullptr;
    const std::uint32_t* read_shift = nullptr;
    std::uint32_t write_select = 0;
    std::uint32_t write_path = 0;
    std::uint32_t processor_planes = 0;
    std::uint32_t set_reset_data = 0;
    std::uint32_t function = 0;
    std::uint32_t bit_mask = 0;
    std::uint32_t read_select = 0;
    std::uint32_t read_mode_1 = 0;
    std::uint32_t offset_mask = 0;
    std::uint32_t window_base = 0;
    std::uint32_t window_size = 0;

    void take(const Decoded& d, PlaneWord* adapter_planes) {
      planes = adapter_planes;
      write_planes = d.write_planes.data();
      read_shift = d.read_shift.data();
      write_select = d.write_select;
      write_path = d.write_path;
      processor_planes = d.processor_planes;
      set_reset_data = d.set_reset_data;
      function = d.function;
      bit_mask = d.bit_mask;
      read_select = d.read_select;
      read_mode_1 = d.read_mode_1;
      offset_mask = d.offset_mask;
      window_base = d.window_base;
      window_size = d.window_size;
    }
  };

  Vga& vga_;
  View view_;
  std::uint32_t latch_ = 0;
};

}  // namespace pc
