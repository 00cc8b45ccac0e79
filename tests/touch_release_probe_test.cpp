// SPDX-License-Identifier: MIT
// The executable as a black box. FIFOs stand in for event devices: opened
// read-write, a FIFO never hangs up, as a device that stays plugged in.

#include "event_records.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built executable in a forked child against FIFOs in a fresh temporary directory, then
// checks its exit status, stdout and stderr. Tests make FIFOs with make_device, queue batches in
// them before or during run, and compare the ProbeRun that run returns. Output selects what the
// child has as stdout: a file that is read back, /dev/full, where writes fail, or no descriptor at
// all. CommandLine and OrdinaryUser take their cases from tables.
enum class Output { captured, full, closed };

struct ProbeRun {
  int status = -1;  // exit status, or -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string. That happens for stdout under
// Output::full, where run never creates the file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Probe : public ::testing::Test {
 protected:
  fs::path dir;
  // These stay open until TearDown, because a FIFO discards its queued bytes once nobody holds it
  // open.
  std::vector<int> held;  // our read-write ends of the FIFOs

  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "probe-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so name holds the real directory path only after
    // this call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
    // An ordinary user must reach the devices and the executable's copy.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    for (int fd : held) close(fd);
    fs::remove_all(dir);
  }

  // A FIFO that stands in for a device; returns our end of it.
  int make_device(const std::string& name, mode_t mode = 0600) {
    const fs::path path = dir / name;
    EXPECT_EQ(mkfifo(path.c_str(), mode), 0);
    // mkfifo applies the umask, chmod does not: under umask 022 a requested 0666 would otherwise
    // end up as 0644.
    chmod(path.c_str(), mode);
    // O_NONBLOCK affects only this descriptor; the child opens the FIFO itself and gets its own
    // flags.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    held.push_back(fd);
    return fd;
  }

  ProbeRun run(const std::vector<std::string>& args, Output output = Output::captured,
          bool as_ordinary_user = false) {
    std::string program = TOUCH_RELEASE_PROBE_PATH;
    if (as_ordinary_user && geteuid() == 0) {
      // The build tree may sit where an ordinary user cannot reach.
      const fs::path copy = dir / "touch_release_probe";
      fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
      program = copy.string();
    }
    // The pointers refer into program and owned, so program must have its final value here and
    // both must live until execv.
    std::vector<char*> argv{program.data()};
    std::vector<std::string> owned = args;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const fs::path out = dir / "stdout", err = dir / "stderr";
    const pid_t child = fork();
    if (child == 0) {
      // Relative arguments resolve against dir, which lets cases name a device simply as "dev".
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int null_in = open("/dev/null", O_RDONLY);
      // The output files are opened before the change of user, since only the owner may create
      // files in dir.
      const int out_fd = output == Output::full ? open("/dev/full", O_WRONLY)
                                                : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_in, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      // Leaves descriptor 1 free, so the next file the executable opens would get that number.
      if (output == Output::closed) close(1);
      if (as_ordinary_user && geteuid() == 0) {
        const uid_t nobody = 65534;
        // The user changes last: after setuid the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }

    ProbeRun result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 ms for up to 20 seconds. A child killed at the deadline did not exit by
    // itself, so status keeps its -1.
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
  }
};

struct CommandLineCase {
  const char* name;
  std::vector<std::string> devices;  // FIFOs to make
  std::vector<std::pair<std::string, std::string>> links;  // link name, target
  // An empty string matches no entry in devices, so nothing is queued.
  std::string lifted;  // the device that gets a finished touch, if any
  std::vector<std::string> args;
  int status;
  std::string out;
};

// Test names carry the case name; no need for a byte dump of the case.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// FailsBeforeWaiting has a finished touch ready on "dev", yet expects 255 and no output: one bad
// path outweighs a device that could already answer. When the same device is given twice, the
// argument order decides which spelling is printed.
const CommandLineCase command_line_cases[] = {
    {"NoArguments", {}, {}, "", {}, 255, ""},
    {"MissingPath", {}, {}, "", {"missing"}, 255, ""},
    {"Directory", {}, {}, "", {"."}, 255, ""},
    {"DashArgumentIsAPath", {}, {}, "", {"--help"}, 255, ""},
    {"FailsBeforeWaiting", {"dev"}, {}, "dev", {"dev", "missing"}, 255, ""},
    {"RelativePathPrintedRelative", {"dev"}, {}, "dev", {"dev"}, 0, "dev\n"},
    {"DashNamedDevice", {"-dev"}, {}, "-dev", {"-dev"}, 0, "-dev\n"},
    {"SecondOfThree", {"a", "b", "c"}, {}, "b", {"a", "b", "c"}, 0, "b\n"},
    {"SameDeviceTwiceEarlierSpellingWins", {"dev"}, {}, "dev", {"./dev", "dev"}, 0, "./dev\n"},
    {"SymbolicLinkPrintedAsTyped", {"event7"}, {{"by-id-touch", "event7"}}, "event7",
     {"by-id-touch"}, 0, "by-id-touch\n"},
    {"OddBytesPrintedAsTyped", {"d\xc3\xa9v ice\t"}, {}, "d\xc3\xa9v ice\t",
     {"d\xc3\xa9v ice\t"}, 0, "d\xc3\xa9v ice\t\n"},
};

class CommandLine : public Probe, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, StatusAndOutput) {
  const CommandLineCase& c = GetParam();
  for (const std::string& name : c.devices) {
    const int fd = make_device(name);
    if (name == c.lifted) {
      ASSERT_TRUE(write_batch(fd, lift()));
    }
  }
  // A relative target resolves from the directory of the link, so "event7" means the FIFO in dir.
  for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);

  const ProbeRun result = run(c.args);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Probe, AbsolutePathPrintedAsTyped) {
  ASSERT_TRUE(write_batch(make_device("dev"), lift()));
  const std::string path = (dir / "dev").string();
  const ProbeRun result = run({path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, path + "\n");
}

// The press on the first device must not end the run. The lift on the second arrives about 200 ms
// later, and its name is the one printed.
TEST_F(Probe, WaitsThroughInputWithoutAFinishedTouch) {
  const int first = make_device("first");
  const int second = make_device("second");
  ASSERT_TRUE(write_batch(first, press()));
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(write_batch(second, lift()));
  });
  const ProbeRun result = run({"first", "second"});
  // Joined before the checks and before the function ends, as destroying a joinable thread would
  // terminate the test program.
  later.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "second\n");
}

TEST_F(Probe, UnwritableOutputFails) {
  ASSERT_TRUE(write_batch(make_device("dev"), lift()));
  const ProbeRun result = run({"dev"}, Output::full);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "");
}

// With descriptor 1 closed, a device opened by the executable could take that number and receive
// the printed path as input. The read at the end would then return more bytes than the one lift
// batch.
TEST_F(Probe, ClosedOutputFailsWithoutTouchingTheDevice) {
  const int device = make_device("dev");
  ASSERT_TRUE(write_batch(device, lift()));
  const ProbeRun result = run({"dev"}, Output::closed);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "");

  // The queued batch is still there, and nothing was written after it.
  std::vector<std::byte> left(4096);
  // The held end is non-blocking, so a batch already consumed gives -1 here rather than a hang.
  EXPECT_EQ(read(device, left.data(), left.size()),
            static_cast<ssize_t>(bytes_of(lift()).size()));
}

struct PermissionCase {
  const char* name;
  mode_t mode;
  int status;
  std::string out;
};

// Test names carry the case name; no need for a byte dump of the case.
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

// Root passes these permission checks whatever the mode, so the cases need the child to run as an
// ordinary user. Mode 0444 grants reading alone, and that is not enough.
const PermissionCase permission_cases[] = {
    {"ReadOnlyDeviceFails", 0444, 255, ""},
    {"ReadWriteDeviceWorks", 0666, 0, "dev\n"},
};

class OrdinaryUser : public Probe, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(OrdinaryUser, NeedsReadAndWriteAccess) {
  ASSERT_TRUE(write_batch(make_device("dev", GetParam().mode), lift()));
  const ProbeRun result = run({"dev"}, Output::captured, true);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, OrdinaryUser, ::testing::ValuesIn(permission_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
