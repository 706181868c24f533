// Following an output's path: links component by component, other users' links in sticky
// directories refused, /proc paths by what they reach, and nothing that changes the path after it
// was followed redirects the write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "output/output_check.hpp"
#include "output/output_file.hpp"
#include "support/output_directory.hpp"

namespace {

namespace fs = std::filesystem;
using frontend::OutputFile;
namespace capabilities = test::capabilities;
using test::become;
using test::cannot_hide_proc;
using test::hide_proc;
using test::in_child;
using test::OutputFiles;
using test::permissions;
using test::read_file;
using test::write_file;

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

// What a path leads to decides how it is written: a descriptor's name through the descriptor, any
// other way to a regular file (through /proc/self/root or /proc/self/cwd) replaces it whole.
TEST_F(OutputFiles, ProcPathsToFilesReplaceThemAndDescriptorNamesWriteThroughThem) {
  write_file(file("shot"), "the old picture, longer than the new");
  ASSERT_TRUE(write_whole("/proc/self/root" + file("shot").string(), "new"));
  EXPECT_EQ(read_file(file("shot")), "new");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});

  // A file that does not exist yet, reached through /proc.
  ASSERT_TRUE(write_whole("/proc/self/root" + file("later").string(), "made"));
  EXPECT_EQ(read_file(file("later")), "made");

  // Standard output sent to a file by a shell: /dev/fd/N and /proc/self/fd/N write through the
  // descriptor, at its offset, and the file is never renamed behind it.
  write_file(file("out"), "");
  const int out = ::open(file("out").c_str(), O_WRONLY);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::write(out, "first ", 6), 6);
  struct stat before {};
  ASSERT_EQ(::stat(file("out").c_str(), &before), 0);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(out), "/proc/self/fd/" + std::to_string(out)}) {
    ASSERT_TRUE(write_whole(name, "through ")) << name;
  }
  ASSERT_EQ(::write(out, "last", 4), 4);
  ::close(out);
  struct stat after {};
  ASSERT_EQ(::stat(file("out").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(file("out")), "first through through last");

  // A descriptor that is not open for writing.
  OutputFile closed("/proc/self/fd/987");
  EXPECT_FALSE(closed.ok());
}

// In a sticky world-writable directory a link is followed only when it is the runner's or the
// directory owner's, as fs.protected_symlinks has it, also where the system turned that off.
TEST_F(OutputFiles, LinksOfOtherUsersInStickyDirectoriesAreNotFollowed) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "links of other users: " << capabilities::missing_other_users();
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::create_directory(file("shared"));
  fs::permissions(file("shared"), static_cast<fs::perms>(01777));
  fs::create_directory(file("victim"));
  write_file(file("victim/precious"), "kept");
  struct Case {
    const char* name;
    uid_t link_owner;
    uid_t runner;
    bool followed;
  } const cases[] = {
      {"another user's link, root runs", 1234, 0, false},
      {"another user's link, a user runs", 1234, 2345, false},
      {"the directory owner's link", 0, 2345, true},
      {"the runner's own link", 2345, 2345, true},
  };
  fs::permissions(file("victim"), static_cast<fs::perms>(0777));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file("victim/precious"), "kept");
    ::chown(file("victim/precious").c_str(), c.runner, c.runner);
    const fs::path link = file("shared/trace");
    fs::remove(link);
    fs::create_symlink(file("victim/precious"), link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const int status = in_child([&] {
      if (c.runner != 0) become(c.runner, c.runner);
      OutputFile output(link);
      const bool written = output.write("overwritten", 11) && output.commit();
      const bool refused = !written && output.reason().find("sticky") != std::string::npos;
      ::_exit(written == c.followed && (c.followed || refused) ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file("victim/precious")), c.followed ? "overwritten" : "kept");
    EXPECT_TRUE(fs::is_symlink(link));
    // Checked before the run the same way (here by root, who may follow only root's links).
    const auto problem = frontend::check_outputs({{"VGA_TRACE", link}});
    EXPECT_EQ(problem.has_value(), c.link_owner != 0) << problem.value_or("");
  }
}

// What OutputFile's hook runs between following the path and opening the file.
std::function<void()> at_opening;

class AtOpening {
 public:
  explicit AtOpening(std::function<void()> act) {
    at_opening = std::move(act);
    frontend::output_opening_hook = [] { at_opening(); };
  }
  ~AtOpening() {
    frontend::output_opening_hook = nullptr;
    at_opening = nullptr;
  }
  AtOpening(const AtOpening&) = delete;
  AtOpening& operator=(const AtOpening&) = delete;
};

// A folder on the path swapped for a link to another folder once the path was followed, at the
// opening or before the commit: the file lands in the folder that was followed, under the name
// given, and the other folder is not touched. Unnamed and named temporary files alike.
TEST_F(OutputFiles, AFolderSwappedAfterThePathWasFollowedNeverRedirectsTheFile) {
  struct Case {
    const char* name;
    OutputFile::Mode mode;
    bool existing;    // a file stands at the path (and one in the other folder)
    bool at_opening;  // swapped between following the path and opening, else before the commit
  } const cases[] = {
      {"a new file, swapped at the opening", OutputFile::Mode::replace, false, true},
      {"a new file, swapped before the commit", OutputFile::Mode::replace, false, false},
      {"a replaced file, swapped at the opening", OutputFile::Mode::replace, true, true},
      {"a replaced file, swapped before the commit", OutputFile::Mode::replace, true, false},
      {"a new picture, swapped at the opening", OutputFile::Mode::create_new, false, true},
      {"a new picture, swapped before the commit", OutputFile::Mode::create_new, false, false},
  };
  const auto names_in = [](const fs::path& directory) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  // The first thing that went wrong, or "".
  const auto run = [&](const Case& c) -> std::string {
    for (const char* name : {"dir", "walked", "elsewhere"}) fs::remove_all(file(name));
    fs::create_directory(file("dir"));
    fs::create_directory(file("elsewhere"));
    if (c.existing) {
      write_file(file("dir/out"), "old");
      write_file(file("elsewhere/out"), "theirs");
    }
    const auto swap = [this] {
      fs::rename(file("dir"), file("walked"));
      fs::create_directory_symlink(file("elsewhere"), file("dir"));
    };
    bool written = false;
    {
      const AtOpening hook(c.at_opening ? std::function<void()>(swap) : [] {});
      OutputFile output(file("dir/out"), c.mode);
      if (!c.at_opening) swap();
      written = output.write("new", 3) && output.commit();
      if (!written) return "not written: " + output.reason();
    }
    if (read_file(file("walked/out")) != "new") return "not in the folder followed";
    if (names_in(file("walked")) != std::set<std::string>{"out"}) return "a temporary file left";
    const std::set<std::string> other =
        c.existing ? std::set<std::string>{"out"} : std::set<std::string>{};
    if (names_in(file("elsewhere")) != other) return "written in the other folder";
    if (c.existing && read_file(file("elsewhere/out")) != "theirs") return "the other file changed";
    return "";
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), "") << c.name << ", unnamed";
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int status = in_child([&] {
      hide_proc();
      ::_exit(run(cases[i]).empty() ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << cases[i].name << ", named";
  }
}

// Another user in a process of their own, who does `act` each time poke() is called.
class Attacker {
 public:
  Attacker(uid_t uid, std::function<bool()> act) {
    if (::pipe(to_) != 0 || ::pipe(from_) != 0) ADD_FAILURE() << "no pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_[1]);
      ::close(from_[0]);
      become(uid, uid);
      char c = 0;
      while (::read(to_[0], &c, 1) == 1) {
        const char done = act() ? '1' : '0';
        if (::write(from_[1], &done, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(to_[0]);
    ::close(from_[1]);
  }
  ~Attacker() {
    ::close(to_[1]);
    ::close(from_[0]);
    ::waitpid(pid_, nullptr, 0);
  }
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

  // Whether the act succeeded.
  bool poke() const {
    char c = 'x';
    return ::write(to_[1], &c, 1) == 1 && ::read(from_[0], &c, 1) == 1 && c == '1';
  }

 private:
  int to_[2] = {-1, -1};
  int from_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Another user swaps their own folder in a shared sticky directory for a link to the victim's
// folder, or their file for another, just when the victim's run opens its output: the write lands
// in the folder the victim named or is refused, and the victim's own file is never touched.
// Swapped between check_outputs() and the open, the link is refused at the open as at the check.
TEST_F(OutputFiles, AnotherUserSwappingFoldersCannotRedirectTheWrite) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "two users: " << capabilities::missing_other_users();
  constexpr uid_t ATTACKER = 2003;
  constexpr uid_t VICTIM = 2004;
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::create_directory(file("shared"));
  fs::permissions(file("shared"), static_cast<fs::perms>(01777));
  fs::create_directory(file("home"));
  ASSERT_EQ(::chown(file("home").c_str(), VICTIM, VICTIM), 0);
  const fs::path precious = file("home/out");
  const fs::path named = file("shared/att/out");

  struct Case {
    const char* name;
    bool after_check;  // swapped between check_outputs() and the open, else at the opening
    bool in_place;     // the attacker's own writable file at the path, written in place
  } const cases[] = {
      {"a folder swapped at the opening", false, false},
      {"a folder swapped between the check and the open", true, false},
      {"a file written in place swapped at the opening", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"shared/att", "shared/att.old"}) fs::remove_all(file(name));
    write_file(precious, "the victim's");
    ASSERT_EQ(::chown(precious.c_str(), VICTIM, VICTIM), 0);
    fs::create_directory(file("shared/att"));
    fs::permissions(file("shared/att"), static_cast<fs::perms>(0777));
    ASSERT_EQ(::chown(file("shared/att").c_str(), ATTACKER, ATTACKER), 0);
    if (c.in_place) {
      write_file(named, "the attacker's log");
      fs::permissions(named, static_cast<fs::perms>(0666));
      ASSERT_EQ(::chown(named.c_str(), ATTACKER, ATTACKER), 0);
    }
    const Attacker attacker(ATTACKER, [&] {
      if (c.in_place) {
        // Their file's name given to another file of theirs, one the victim may write too (the
        // first kept as att/first).
        const fs::path other = file("shared/att/other");
        write_file(other, "swapped in");
        return ::chmod(other.c_str(), 0666) == 0 &&
               ::link(named.c_str(), file("shared/att/first").c_str()) == 0 &&
               ::rename(other.c_str(), named.c_str()) == 0;
      }
      return ::rename(file("shared/att").c_str(), file("shared/att.old").c_str()) == 0 &&
             ::symlink(file("home").c_str(), file("shared/att").c_str()) == 0;
    });
    const int status = in_child([&] {
      become(VICTIM, VICTIM);
      if (frontend::check_outputs({{"VGA_TRACE", named}})) ::_exit(10);
      if (c.after_check && !attacker.poke()) ::_exit(11);
      const AtOpening hook([&] {
        if (!c.after_check && !attacker.poke()) ::_exit(12);
      });
      OutputFile output(named);
      const bool written = output.write("written", 7) && output.commit();
      if (c.after_check)
        ::_exit(!written && output.reason().find("sticky") != std::string::npos ? 0 : 13);
      if (c.in_place) {
        ::_exit(!written && output.reason().find("changed") != std::string::npos ? 0 : 14);
      }
      ::_exit(written ? 0 : 15);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(precious), "the victim's");
    if (c.in_place) {
      EXPECT_EQ(read_file(named), "swapped in");
      EXPECT_EQ(read_file(file("shared/att/first")), "the attacker's log");
    } else if (c.after_check) {
      EXPECT_FALSE(fs::exists(file("shared/att.old/out")));
    } else {
      EXPECT_EQ(read_file(file("shared/att.old/out")), "written");
    }
    std::set<std::string> home;
    for (const auto& entry : fs::directory_iterator(file("home"))) {
      home.insert(entry.path().filename().string());
    }
    EXPECT_EQ(home, std::set<std::string>{"out"});
  }
}

}  // namespace
