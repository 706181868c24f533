// make_font: builds the ROM character sets 8 x 14 and 8 x 16 (code page 437) from Debian console
// fonts.
//
//   make_font <console font directory> <output .cpp>
//
// Reads PSF1 or PSF2 fonts (gzip-compressed) from the console-setup-linux package, looks up the
// Unicode character of each of the 256 code page 437 positions in their Unicode tables and writes
// a C++ source file that defines pc::FONT_8X14 and pc::FONT_8X16.
//
// A console font's Unicode table lists, for each glyph, the character it draws first and then
// characters it merely stands in for (Uni2-VGA14 draws the double box lines with its single-line
// glyphs, for instance). A glyph is taken only for the character it lists first, and never when it
// is blank for a character other than the space. The fonts of the 8 x 14 set, searched in this
// order:
//   Uni2-VGA14.psf.gz         the IBM VGA 8 x 14 design; 214 of the 256 characters.
//   FullCyrSlav-VGA14.psf.gz  the same design for U+00B6, U+25B2, U+25BC (14h, 1Eh, 1Fh: blank or
//                             stood in for by arrows in Uni2-VGA14) and 21 double-line box
//                             characters.
//   FullGreek-VGA14.psf.gz    box drawing only (U+2500-U+257F): the 8 double/single box
//                             characters that FullCyrSlav-VGA14 lacks (B6h-B8h, BDh, D1h, D2h,
//                             D6h, D7h), drawn on the same lines. Its other glyphs are of another
//                             design, and its U+207F is not a superscript n.
//   Ethiopian-Goha14.psf.gz   U+25BA and U+25C4 (10h, 11h), which no VGA-style font draws.
//   Uni2-Fixed14.psf.gz       U+20A7, U+2310, U+221E, U+2229, U+2261 and U+207F (9Eh, A9h, ECh,
//                             EFh, F0h, FCh), missing from every VGA-style 14-line font of the
//                             package. These glyphs are drawn with one-pixel strokes; they are
//                             emboldened (each row ORed with itself shifted right by one) to the
//                             two-pixel vertical strokes of the VGA design.
// The 8 x 16 set, the VGA's own, comes from the 16-line fonts of the same families, in this order:
//   Uni2-VGA16.psf.gz         the IBM VGA 8 x 16 design; 199 of the 256 characters.
//   FullCyrSlav-VGA16.psf.gz  the same design for the symbols of 01h-1Fh and 7Fh that Uni2-VGA16
//                             lacks, the double-line box characters, B2h and DCh-DFh.
//   Ethiopian-Goha16.psf.gz   U+25BA and U+25C4 (10h, 11h).
// Uni2-VGA16 draws the six characters no VGA-style 14-line font has (9Eh, A9h, ECh, EFh, F0h,
// FCh), so this set needs no Fixed font and no emboldening. The 16-line half blocks leave scan
// line 7 out of both halves (DFh lines 0-6, DCh lines 8-15), as the fonts draw them.
// The no-break space (FFh), which every font lists only as a stand-in, takes the space's glyph.
// The copyright file of console-setup-linux states "All console fonts are public domain by
// nature"; none of these fonts is built from the Terminus fonts, the package's only fonts under
// another licence (SIL Open Font License).
//
// The conversion fails, naming the characters, if any of the 256 is found in none of a set's
// fonts.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char32_t NO_CHARACTER = 0;  // position 00h: a blank glyph, no Unicode character

// Code page 437 to Unicode. 00h is blank; 01h-1Fh and 7Fh are the graphic symbols the PC's
// character generator shows for the control codes; FFh is the no-break space.
constexpr std::array<char32_t, 256> CP437 = {
    // 00h-0Fh
    NO_CHARACTER, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 10h-1Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Eh: ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    // 7Fh
    0x2302,
    // 80h-8Fh
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 90h-9Fh
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192,
    // A0h-AFh
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h-BFh
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510,
    // C0h-CFh
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567,
    // D0h-DFh
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // E0h-EFh
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229,
    // F0h-FFh
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// A glyph's rows, top first, bit 7 leftmost: 14 or 16 of them.
using Glyph = std::vector<std::uint8_t>;

bool blank(const Glyph& glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

struct Source {
  const char* file;
  char32_t first;  // the characters taken from this font
  char32_t last;
  bool embolden;  // one-pixel strokes widened to two
};

constexpr char32_t ANY_FIRST = 0x0000;
constexpr char32_t ANY_LAST = 0x10FFFF;

constexpr std::array<Source, 5> SOURCES_14 = {{
    {"Uni2-VGA14.psf.gz", ANY_FIRST, ANY_LAST, false},
    {"FullCyrSlav-VGA14.psf.gz", ANY_FIRST, ANY_LAST, false},
    {"FullGreek-VGA14.psf.gz", 0x2500, 0x257F, false},
    {"Ethiopian-Goha14.psf.gz", ANY_FIRST, ANY_LAST, false},
    {"Uni2-Fixed14.psf.gz", ANY_FIRST, ANY_LAST, true},
}};
constexpr std::array<Source, 3> SOURCES_16 = {{
    {"Uni2-VGA16.psf.gz", ANY_FIRST, ANY_LAST, false},
    {"FullCyrSlav-VGA16.psf.gz", ANY_FIRST, ANY_LAST, false},
    {"Ethiopian-Goha16.psf.gz", ANY_FIRST, ANY_LAST, false},
}};

// Characters that no font draws as their own, and the character whose glyph they take.
constexpr std::array<std::array<char32_t, 2>, 1> LOOK_ALIKES = {{
    {0x00A0, 0x0020},  // no-break space: the space
}};

// A console font: its glyphs and, for each Unicode character, the glyph that draws it as the
// first character of its Unicode list.
struct ConsoleFont {
  std::vector<Glyph> glyphs;
  std::map<char32_t, std::size_t> glyph_of;
};

// Throws the message made of `parts`, appended one after another. Appending to one string, rather
// than chaining operator+ on temporaries, also keeps GCC 12 from a false -Wrestrict warning about
// the inlined copy in `"literal" + std::string&&` at -O3.
template <class... Parts>
[[noreturn]] void fail(const Parts&... parts) {
  std::string message;
  (message += ... += parts);
  throw std::runtime_error(message);
}

std::vector<std::uint8_t> read_gzip(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) fail("cannot open ", path.string());
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) {
      gzclose(file);
      fail("cannot decompress ", path.string());
    }
    if (n == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(file);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
         std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
}

// One UTF-8 sequence at `at`, advancing `at`; nullopt for a malformed one.
std::optional<char32_t> utf8(const std::vector<std::uint8_t>& data, std::size_t& at) {
  const std::uint8_t lead = data[at];
  int length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    length = 1;
    code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(length) > data.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = data[at + static_cast<std::size_t>(i)];
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3Fu);
  }
  at += static_cast<std::size_t>(length);
  return code;
}

ConsoleFont read_console_font(const std::filesystem::path& path, std::size_t glyph_height) {
  const std::vector<std::uint8_t> data = read_gzip(path);
  const std::string name = path.filename().string();
  ConsoleFont font;
  std::size_t glyph_count = 0;
  std::size_t glyph_size = 0;
  std::size_t glyphs_at = 0;
  std::size_t height = 0;
  std::size_t width = 0;
  bool psf2 = false;
  bool has_table = false;

  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    // PSF1: magic, mode (bit 0: 512 glyphs; bits 1-2: Unicode table), bytes per glyph; 8 wide.
    const std::uint8_t mode = data[2];
    glyph_count = (mode & 0x01) ? 512 : 256;
    glyph_size = data[3];
    height = glyph_size;
    width = 8;
    glyphs_at = 4;
    has_table = (mode & 0x06) != 0;
  } else if (data.size() >= 32 && le32(data, 0) == 0x864AB572u) {
    // PSF2: magic, version, header size, flags (bit 0: Unicode table), count, bytes per glyph,
    // height, width.
    psf2 = true;
    glyphs_at = le32(data, 8);
    has_table = (le32(data, 12) & 1u) != 0;
    glyph_count = le32(data, 16);
    glyph_size = le32(data, 20);
    height = le32(data, 24);
    width = le32(data, 28);
  } else {
    fail(name, " is not a PSF font");
  }
  if (width != 8 || height != glyph_height || glyph_size != glyph_height) {
    fail(name, " is not an 8 x ", std::to_string(glyph_height), " font");
  }
  if (!has_table) fail(name, " has no Unicode table");
  const std::size_t table_at = glyphs_at + glyph_count * glyph_size;
  if (table_at > data.size()) fail(name, " is truncated");

  font.glyphs.reserve(glyph_count);
  for (std::size_t g = 0; g < glyph_count; ++g) {
    const auto first_row = data.begin() + static_cast<std::ptrdiff_t>(glyphs_at + g * glyph_size);
    font.glyphs.emplace_back(first_row, first_row + static_cast<std::ptrdiff_t>(glyph_height));
  }

  // The Unicode table: for each glyph, its single characters, then optional sequences (which
  // combine characters and are not used here), then a terminator.
  std::size_t at = table_at;
  std::size_t glyph = 0;
  bool in_sequence = false;
  bool first = true;
  auto add = [&](char32_t code) {
    if (!in_sequence && first) font.glyph_of.emplace(code, glyph);
    first = false;
  };
  while (glyph < glyph_count && at < data.size()) {
    if (psf2) {
      const std::uint8_t byte = data[at];
      if (byte == 0xFF) {
        ++glyph;
        in_sequence = false;
        first = true;
        ++at;
      } else if (byte == 0xFE) {
        in_sequence = true;
        ++at;
      } else {
        const auto code = utf8(data, at);
        if (!code) fail(name, ": malformed UTF-8 in the Unicode table");
        add(*code);
      }
    } else {
      if (at + 2 > data.size()) break;
      const auto code = static_cast<char32_t>(data[at] | data[at + 1] << 8);
      at += 2;
      if (code == 0xFFFF) {
        ++glyph;
        in_sequence = false;
        first = true;
      } else if (code == 0xFFFE) {
        in_sequence = true;
      } else {
        add(code);
      }
    }
  }
  return font;
}

Glyph embolden(Glyph glyph) {
  for (auto& row : glyph) row = static_cast<std::uint8_t>(row | row >> 1);
  return glyph;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// One ROM character set: its name in the generated source, its height, the fonts it is taken
// from in the order they are searched.
struct CharacterSet {
  const char* name;
  std::size_t height;
  const Source* sources;
  std::size_t source_count;
};

constexpr std::array<CharacterSet, 2> CHARACTER_SETS = {{
    {"FONT_8X14", 14, SOURCES_14.data(), SOURCES_14.size()},
    {"FONT_8X16", 16, SOURCES_16.data(), SOURCES_16.size()},
}};

// The 256 glyphs of `set`, code page 437 order, from the fonts in `directory`.
std::vector<Glyph> convert(const std::filesystem::path& directory, const CharacterSet& set) {
  std::vector<ConsoleFont> fonts;
  fonts.reserve(set.source_count);
  for (std::size_t f = 0; f < set.source_count; ++f) {
    fonts.push_back(read_console_font(directory / set.sources[f].file, set.height));
  }

  // The glyph drawing `character`, from the first font that has one.
  const auto find = [&](char32_t character) -> std::optional<Glyph> {
    for (std::size_t f = 0; f < fonts.size(); ++f) {
      const Source& source = set.sources[f];
      if (character < source.first || character > source.last) continue;
      const auto it = fonts[f].glyph_of.find(character);
      if (it == fonts[f].glyph_of.end()) continue;
      const Glyph& glyph = fonts[f].glyphs[it->second];
      if (character != U' ' && blank(glyph)) continue;  // a blank stand-in
      return source.embolden ? embolden(glyph) : glyph;
    }
    return std::nullopt;
  };

  std::vector<Glyph> glyphs(CP437.size(), Glyph(set.height));
  std::string missing;
  for (std::size_t code = 0; code < CP437.size(); ++code) {
    const char32_t character = CP437[code];
    if (character == NO_CHARACTER) continue;  // blank
    std::optional<Glyph> glyph = find(character);
    for (const auto& [wanted, look_alike] : LOOK_ALIKES) {
      if (!glyph && character == wanted) glyph = find(look_alike);
    }
    if (glyph) {
      glyphs[code] = *glyph;
    } else {
      missing += ' ';
      missing += hex(static_cast<unsigned>(code), 2);
      missing += "h (U+";
      missing += hex(static_cast<unsigned>(character), 4);
      missing += ')';
    }
  }
  if (!missing.empty()) {
    fail("no 8 x ", std::to_string(set.height), " glyph in ", directory.string(),
         " for code page 437 character(s)", missing);
  }
  return glyphs;
}

void write_set(std::ostream& out, const CharacterSet& set, const std::vector<Glyph>& glyphs) {
  out << "\n// The ROM 8 x " << set.height << " character set, code page 437.\n"
      << "const std::array<std::uint8_t, 256 * " << set.height << "> pc::" << set.name << " = {\n";
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    out << "    ";
    for (const std::uint8_t row : glyphs[code]) out << "0x" << hex(row, 2) << ", ";
    out << "// " << hex(static_cast<unsigned>(code), 2) << "h U+"
        << hex(static_cast<unsigned>(CP437[code]), 4) << "\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font <console font directory> <output .cpp>\n");
    return 2;
  }
  try {
    const std::filesystem::path directory = argv[1];
    const std::filesystem::path output = argv[2];
    std::vector<std::vector<Glyph>> sets;
    sets.reserve(CHARACTER_SETS.size());
    for (const CharacterSet& set : CHARACTER_SETS) sets.push_back(convert(directory, set));
    std::ofstream out(output);
    if (!out) fail("cannot write ", output.string());
    out << "// Generated by make_font from Debian console fonts (see pc/font/make_font.cpp).\n"
           "#include \"pc/pc.hpp\"\n";
    for (std::size_t i = 0; i < sets.size(); ++i) write_set(out, CHARACTER_SETS[i], sets[i]);
    if (!out.flush()) fail("cannot write ", output.string());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_font: %s\n", error.what());
    return 1;
  }
  return 0;
}
