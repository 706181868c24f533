// What a test may need beyond an ordinary user's rights: mounts of its own, other users, a runner
// whom permission bits do not stop. Each is found out by trying it (in a child process where it
// changes the process), never from the user id alone: root in a chroot cannot make its mounts
// private, root in a container may lack CAP_SYS_ADMIN, and an ordinary user may have a user
// namespace of their own. A test that cannot have what it needs skips with the reason these give.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test::capabilities {

// In the calling process (a child the test forked, single-threaded): a mount namespace of its
// own, made with CAP_SYS_ADMIN or else inside a user namespace of its own that maps the process's
// own ids to themselves; the mounts are made private, all of them or, where / is no mount point
// (a chroot), those at `over`, so that nothing mounted there is seen outside. Then `mount` runs
// (it returns "" or why it failed) and the process is left with the capabilities it had before.
// Returns "" when all that was done, else why not.
std::string enter_private_mounts(const std::filesystem::path& over,
                                 const std::function<std::string()>& mount);

// Why a child could not mount a tmpfs over `over` through enter_private_mounts(), or "" when it
// could. Tried once for each path.
const std::string& missing_private_mounts(const std::filesystem::path& over);

// The first words of a command line that runs a program where it may mount what it likes and
// nobody outside sees it: `unshare -m` with CAP_SYS_ADMIN, else `unshare -Urm` (the program is
// then root of a user namespace of its own); empty when neither works, with why in `missing`.
struct Command {
  std::vector<std::string> words;
  std::string missing;
};
const Command& private_mounts_command();

// Why this process cannot act as other users (give a file to another user, run a child as one),
// or "" when it can.
const std::string& missing_other_users();

// Whether permission bits stop this process: false for root with CAP_DAC_OVERRIDE, which writes
// into a directory of mode 0555.
bool permissions_stop_this_process();

}  // namespace test::capabilities
