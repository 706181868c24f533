// Output files: replaced only when complete, through links, with their permissions; special
// files written as streams and never removed; a failure or a signal leaves nothing but what was
// there before; F12's pictures never replace a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/output_file.hpp"
#include "png/png.hpp"

namespace {

namespace fs = std::filesystem;
using frontend::OutputFile;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

unsigned permissions(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777u;
}

// A directory of its own for each test, removed afterwards; umask 022 while it runs.
class OutputFiles : public ::testing::Test {
 protected:
  OutputFiles() : saved_umask_(::umask(022)) {
    std::string pattern = (fs::temp_directory_path() / "output_files.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a directory";
    directory_ = pattern;
  }
  ~OutputFiles() override {
    ::umask(saved_umask_);
    std::error_code ignored;
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
  }

  fs::path file(const char* name) const { return directory_ / name; }

  // The names in the directory, hidden temporary files included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  // Writes `text` to `path` in one go and commits it; the outcome of the commit.
  static bool write_whole(const fs::path& path, const std::string& text) {
    OutputFile output(path);
    return output.write(text.data(), text.size()) && output.commit();
  }

  fs::path directory_;

 private:
  mode_t saved_umask_;
};

// Runs `child` in a child process and returns how it ended: its exit status, or 128 + the signal.
template <typename Child>
int in_child(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(OutputFiles, NewAndReplacedFiles) {
  // A new file: the umask's permissions, not a temporary file's 0600.
  ASSERT_TRUE(write_whole(file("new"), "first"));
  EXPECT_EQ(read_file(file("new")), "first");
  EXPECT_EQ(permissions(file("new")), 0644u);
  ::umask(077);
  ASSERT_TRUE(write_whole(file("private"), "x"));
  EXPECT_EQ(permissions(file("private")), 0600u);
  ::umask(022);

  // A replaced file keeps its permissions, also ones the umask would not give.
  write_file(file("old"), "the old contents, longer than the new");
  fs::permissions(file("old"), static_cast<fs::perms>(0460));
  ASSERT_TRUE(write_whole(file("old"), "new"));
  EXPECT_EQ(read_file(file("old")), "new");
  EXPECT_EQ(permissions(file("old")), 0460u);

  // An empty output is a file too.
  ASSERT_TRUE(write_whole(file("empty"), ""));
  EXPECT_TRUE(fs::is_regular_file(file("empty")));
  EXPECT_EQ(fs::file_size(file("empty")), 0u);

  EXPECT_EQ(names(), (std::set<std::string>{"new", "private", "old", "empty"}));
}

TEST_F(OutputFiles, TheTargetChangesOnlyAtTheCommit) {
  write_file(file("shot"), "before");
  {
    OutputFile output(file("shot"));
    ASSERT_TRUE(output.write("after", 5));
    EXPECT_EQ(read_file(file("shot")), "before");  // being written beside it
    EXPECT_EQ(names().size(), 2u);
    ASSERT_TRUE(output.commit());
  }
  EXPECT_EQ(read_file(file("shot")), "after");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});

  // Abandoned (destroyed uncommitted, as when the run ends some other way): nothing changes.
  {
    OutputFile output(file("shot"));
    ASSERT_TRUE(output.write("never", 5));
  }
  EXPECT_EQ(read_file(file("shot")), "after");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});
}

TEST_F(OutputFiles, LinksAreFollowed) {
  fs::create_directory(file("real"));
  write_file(file("real/picture"), "old");
  fs::permissions(file("real/picture"), static_cast<fs::perms>(0640));
  fs::create_symlink("real/picture", file("relative"));
  fs::create_symlink(file("relative"), file("chain"));  // a link to a link
  ASSERT_TRUE(write_whole(file("chain"), "through two links"));
  EXPECT_TRUE(fs::is_symlink(file("chain")));
  EXPECT_TRUE(fs::is_symlink(file("relative")));
  EXPECT_EQ(read_file(file("real/picture")), "through two links");
  EXPECT_EQ(permissions(file("real/picture")), 0640u);

  // A dangling link: the file it names is created.
  fs::create_symlink("real/later", file("dangling"));
  ASSERT_TRUE(write_whole(file("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(file("dangling")));
  EXPECT_EQ(read_file(file("real/later")), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"real", "relative", "chain", "dangling"}));

  // A loop of links is an error, and nothing is made.
  fs::create_symlink("loop_b", file("loop_a"));
  fs::create_symlink("loop_a", file("loop_b"));
  OutputFile loop(file("loop_a"));
  EXPECT_FALSE(loop.ok());
  EXPECT_FALSE(loop.reason().empty());
}

TEST_F(OutputFiles, PathsThatCannotBeWritten) {
  struct Case {
    const char* name;
    fs::path path;
  } const cases[] = {
      {"no such directory", file("missing/shot.png")},
      {"a directory", directory_},
      {"a name too long", file(std::string(300, 'n').c_str())},
      {"an empty path", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile output(c.path);
    EXPECT_FALSE(output.ok());
    EXPECT_FALSE(output.reason().empty());
    EXPECT_FALSE(output.write("x", 1));
    EXPECT_FALSE(output.commit());
  }
  EXPECT_TRUE(names().empty());

  // A directory we may not write in (root may write anywhere: then nothing to see here).
  if (::geteuid() != 0) {
    fs::create_directory(file("locked"));
    write_file(file("locked/old"), "kept");
    fs::permissions(file("locked"), static_cast<fs::perms>(0555));
    OutputFile output(file("locked/old"));
    EXPECT_FALSE(output.ok());
    EXPECT_EQ(output.reason(), std::strerror(EACCES));
    EXPECT_EQ(read_file(file("locked/old")), "kept");
  }
}

// A file that fills its disk: the file size limit makes every write past it fail as a full disk
// does (EFBIG instead of ENOSPC), without root and without a real disk to fill.
TEST_F(OutputFiles, AFailedWriteLeavesWhatWasThere) {
  write_file(file("old"), "the old contents");
  const int status = in_child([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFile output(file("old"));
    const std::string block(1000, 'z');
    bool written = true;
    for (int i = 0; i < 10 && written; ++i) written = output.write(block.data(), block.size());
    const bool committed = output.commit();
    ::_exit(!written && !committed && output.reason() == std::strerror(EFBIG) ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(file("old")), "the old contents");
  EXPECT_EQ(names(), std::set<std::string>{"old"});
}

TEST_F(OutputFiles, ASignalRemovesTheTemporaryFileAndEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    write_file(file("trace"), "the old trace");
    const int status = in_child([this, signal] {
      std::signal(signal, SIG_DFL);
      OutputFile output(file("trace"));
      output.write("half", 4);
      ::raise(signal);
      ::_exit(1);  // not reached: the signal ends the process
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(read_file(file("trace")), "the old trace");
    EXPECT_EQ(names(), std::set<std::string>{"trace"});
  }

  // A signal the program ignores stays ignored.
  const int status = in_child([this] {
    std::signal(SIGHUP, SIG_IGN);
    OutputFile output(file("ignored"));
    output.write("whole", 5);
    ::raise(SIGHUP);
    ::_exit(output.commit() ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(file("ignored")), "whole");
}

TEST_F(OutputFiles, RemoveUnfinishedOutputsLeavesOnlyWhatWasThere) {
  write_file(file("old"), "old");
  OutputFile first(file("old")), second(file("new"));
  ASSERT_TRUE(first.write("a", 1) && second.write("b", 1));
  EXPECT_EQ(names().size(), 3u);
  frontend::remove_unfinished_outputs();
  EXPECT_EQ(names(), std::set<std::string>{"old"});
  EXPECT_EQ(read_file(file("old")), "old");
}

// A device node of our own that fails every write as /dev/full does: as root, a private node (so
// that code that removes what it writes to cannot remove the system's); else /dev/full itself,
// which a user cannot remove.
fs::path full_device(const fs::path& directory) {
  if (::geteuid() == 0) {
    const fs::path node = directory / "full";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return node;
  }
  return "/dev/full";
}

TEST_F(OutputFiles, SpecialFilesAreStreamsAndStay) {
  // A device: the write fails with the device's reason and the node stays.
  const fs::path full = full_device(directory_);
  {
    OutputFile output(full);
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_FALSE(output.write("x", 1));
    EXPECT_FALSE(output.commit());
    EXPECT_EQ(output.reason(), std::strerror(ENOSPC));
  }
  EXPECT_TRUE(fs::is_character_file(full));

  // A FIFO: written straight through to its reader, and still there afterwards.
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(file("fifo")); });
  {
    OutputFile output(file("fifo"));
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_TRUE(output.write("through the pipe", 16));
    EXPECT_TRUE(output.commit());
  }
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(file("fifo")));

  // A FIFO whose reader has gone: the write fails (EPIPE once SIGPIPE is ignored, as run() does).
  const int status = in_child([this] {
    std::signal(SIGPIPE, SIG_IGN);
    const int keep = ::open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    OutputFile output(file("fifo"));
    ::close(keep);
    const bool written = output.write("lost", 4);
    ::_exit(!written && output.reason() == std::strerror(EPIPE) ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_fifo(file("fifo")));

  // A link to a descriptor (/dev/stdout, a shell's >(...)): the descriptor, as a stream.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    OutputFile output("/dev/fd/" + std::to_string(pipe_ends[1]));
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_TRUE(output.write("fd", 2));
    EXPECT_TRUE(output.commit());
  }
  ::close(pipe_ends[1]);
  char got[8] = {};
  EXPECT_EQ(::read(pipe_ends[0], got, sizeof got), 2);
  EXPECT_STREQ(got, "fd");
  ::close(pipe_ends[0]);
}

TEST_F(OutputFiles, SameOutput) {
  write_file(file("a"), "a");
  write_file(file("b"), "b");
  fs::create_symlink("a", file("link_to_a"));
  fs::create_hard_link(file("a"), file("hard_a"));
  fs::create_directory(file("sub"));
  fs::create_symlink("../later", file("sub/link_to_later"));
  struct Case {
    fs::path first, second;
    bool same;
  } const cases[] = {
      {file("a"), file("a"), true},
      {file("a"), file("link_to_a"), true},
      {file("a"), file("hard_a"), true},
      {file("a"), file("b"), false},
      {file("later"), file("sub/../later"), true},
      {file("later"), file("sub/link_to_later"), true},
      {file("later"), file("sooner"), false},
      {file("a"), file("later"), false},
      {"/dev/null", "/dev/null", false},  // a character device takes both
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frontend::same_output(c.first, c.second), c.same) << c.first << " " << c.second;
    EXPECT_EQ(frontend::same_output(c.second, c.first), c.same) << c.second << " " << c.first;
  }
}

// ---- PNG files ----------------------------------------------------------------------------------

pc::Frame small_frame(std::uint32_t colour) {
  pc::Frame frame;
  frame.width = 3;
  frame.height = 2;
  frame.pixels.assign(6, colour);
  frame.pixels[4] = 0x123456;
  return frame;
}

// A PNG's chunks in order: type and data, each checked against its CRC.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  const auto big_endian = [&png](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(at);
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "a chunk runs past the end";
      break;
    }
    const auto crc = crc32(crc32(0, nullptr, 0), png.data() + at + 4, length + 4);
    EXPECT_EQ(big_endian(at + 8 + length), crc) << "CRC of the chunk at " << at;
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      {png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)}});
    at += 12 + length;
  }
  return chunks;
}

// A frame fills a 4:3 screen, so a W x H frame's pixel is (W * 3/4) / H times as tall as wide:
// the pHYs chunk says so before the image data, as pixels per unit across and down with the
// unit unknown; square pixels need none.
TEST(Png, RecordsThePixelsShape) {
  struct Case {
    int width, height;
    std::uint32_t across, down;  // pixels per unit; 0 for no pHYs
  };
  const Case cases[] = {
      {640, 480, 0, 0},    // square
      {720, 400, 27, 20},  // 1.35 times as tall as wide
      {640, 350, 48, 35},  // the EGA's text mode
      {320, 200, 6, 5},    // 1.2
      {3, 4, 9, 16},       // wider than tall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    pc::Frame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels.assign(static_cast<std::size_t>(c.width * c.height), 0x0000AA);
    const std::vector<Chunk> chunks = chunks_of(frontend::encode_png(frame));
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) types.push_back(chunk.type);
    const auto physical = std::find(types.begin(), types.end(), "pHYs");
    if (c.across == 0) {
      EXPECT_EQ(physical, types.end());
      continue;
    }
    ASSERT_NE(physical, types.end());
    EXPECT_LT(physical - types.begin(),
              std::find(types.begin(), types.end(), "IDAT") - types.begin());
    const std::vector<std::uint8_t>& data =
        chunks[static_cast<std::size_t>(physical - types.begin())].data;
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, static_cast<std::uint8_t>(c.across), 0, 0,
                                               0, static_cast<std::uint8_t>(c.down), 0}));
  }
}

TEST_F(OutputFiles, PngsReadBackAndFailuresNameThePath) {
  frontend::write_png(file("shot.png"), small_frame(0xFF8000));
  const pc::Frame back = frontend::read_png(file("shot.png"));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, small_frame(0xFF8000).pixels);

  const fs::path full = full_device(directory_);
  try {
    frontend::write_png(full, small_frame(0));
    FAIL() << "written to a full device";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("'" + full.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
  }
  EXPECT_TRUE(fs::is_character_file(full));

  // A path with a line feed shows escaped, on one line.
  try {
    frontend::write_png(file("no\ndirectory/x.png"), small_frame(0));
    FAIL() << "written into a directory that does not exist";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("no\\x0Adirectory"), std::string::npos) << message;
  }
}

TEST_F(OutputFiles, NewPngsNeverReplaceAnything) {
  write_file(file("taken.png"), "someone else's");
  fs::create_symlink("nowhere", file("dangling.png"));
  EXPECT_FALSE(frontend::write_png_new(file("taken.png"), small_frame(1)));
  EXPECT_FALSE(frontend::write_png_new(file("dangling.png"), small_frame(1)));
  EXPECT_EQ(read_file(file("taken.png")), "someone else's");
  EXPECT_FALSE(fs::exists(file("nowhere")));

  EXPECT_TRUE(frontend::write_png_new(file("free.png"), small_frame(2)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(permissions(file("free.png")), 0644u);
  EXPECT_FALSE(frontend::write_png_new(file("free.png"), small_frame(3)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(names(), (std::set<std::string>{"taken.png", "dangling.png", "free.png"}));

  EXPECT_THROW(frontend::write_png_new(file("missing/x.png"), small_frame(0)), std::runtime_error);
}

}  // namespace
