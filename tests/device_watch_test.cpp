// SPDX-License-Identifier: MIT
#include "device_watch.h"

#include "event_records.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Each device is a seqpacket socket pair: the test writes reports into one
// end, the wait watches the other.
struct Devices : ::testing::Test {
  std::vector<int> device;
  std::vector<int> feeder;
  std::vector<int> spare;  // descriptors to close at the end

  void TearDown() override {
    for (int fd : device) close(fd);
    for (int fd : feeder) close(fd);
    for (int fd : spare) close(fd);
  }

  // Returns the new device's index.
  int add_device() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    device.push_back(ends[0]);
    feeder.push_back(ends[1]);
    return static_cast<int>(device.size()) - 1;
  }
  void send(int index, const std::vector<input_event>& batch) {
    ASSERT_TRUE(write_batch(feeder[index], batch));
  }
  void unplug(int index) {
    close(feeder[index]);
    feeder[index] = -1;
  }
  bool has_pending_input(int index) {
    pollfd probe{device[index], POLLIN, 0};
    return poll(&probe, 1, 0) == 1;
  }

  std::vector<pollfd> watch_table(const std::vector<int>& fds) {
    std::vector<pollfd> table;
    for (int fd : fds) table.push_back({fd, 0, 0});
    return table;
  }
  int wait_all() {
    std::vector<pollfd> table = watch_table(device);
    return wait_for_touch_release(table);
  }
};

using WaitForTouchRelease = Devices;

TEST_F(WaitForTouchRelease, ReportsTheDeviceWhereTheTouchEnded) {
  add_device();
  add_device();
  add_device();
  send(1, press());
  send(1, lift());
  EXPECT_EQ(wait_all(), 1);
}

TEST_F(WaitForTouchRelease, EarlierDeviceWinsWithinOneWakeUp) {
  add_device();
  add_device();
  add_device();
  send(2, lift());
  send(1, lift());
  EXPECT_EQ(wait_all(), 1);
  EXPECT_TRUE(has_pending_input(2));
}

TEST_F(WaitForTouchRelease, EarlierInputWithoutTouchIsDroppedInTheSamePass) {
  add_device();
  add_device();
  send(0, press());
  send(1, lift());
  EXPECT_EQ(wait_all(), 1);
  EXPECT_FALSE(has_pending_input(0));
}

TEST_F(WaitForTouchRelease, InputWithoutTouchKeepsWaiting) {
  add_device();
  send(0, press());
  send(0, {record(EV_KEY, BTN_LEFT, 1), syn(), record(EV_KEY, BTN_LEFT, 0), syn()});
  send(0, {motion(3), syn()});
  send(0, lift());
  EXPECT_EQ(wait_all(), 0);
}

TEST_F(WaitForTouchRelease, GoneDeviceIsDroppedAndCostsNoCpu) {
  add_device();
  add_device();
  unplug(0);
  std::thread late_touch([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    send(1, lift());
  });

  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  const int found = wait_all();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  late_touch.join();

  EXPECT_EQ(found, 1);
  // Polling the hung-up device again and again would burn the whole 500 ms.
  const double cpu_seconds = static_cast<double>(after.tv_sec - before.tv_sec) +
                             static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
  EXPECT_LT(cpu_seconds, 0.1);
}

// Ways for a device to be gone for good. Each case builds one such
// descriptor; a table of them alone must end the wait.
struct GoneCase {
  const char* name;
  int (*make)(std::vector<int>& spare);
};

// Test names carry the case name; no need for a byte dump of the case.
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

int hung_up_pipe(std::vector<int>& spare) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[1]);
  spare.push_back(ends[0]);
  return ends[0];
}

int hung_up_with_a_last_batch(std::vector<int>& spare) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  write_batch(ends[1], press());
  close(ends[1]);
  spare.push_back(ends[0]);
  return ends[0];
}

int end_of_file_socket(std::vector<int>& spare) {
  // The peer stops writing: readable at end of file, but no POLLHUP.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
  shutdown(ends[1], SHUT_WR);
  spare.push_back(ends[0]);
  spare.push_back(ends[1]);
  return ends[0];
}

int unreadable_descriptor(std::vector<int>& spare) {
  // Always readable to poll, but every read fails.
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  spare.push_back(fd);
  return fd;
}

int closed_descriptor(std::vector<int>&) {
  // Far above any descriptor the test opens, so never reused: POLLNVAL.
  return 999999;
}

const GoneCase gone_cases[] = {
    {"HungUp", hung_up_pipe},
    {"HungUpWithALastBatch", hung_up_with_a_last_batch},
    {"EndOfFile", end_of_file_socket},
    {"ReadFails", unreadable_descriptor},
    {"Closed", closed_descriptor},
};

class GoneDevice : public Devices, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneDevice, LeavesTheWatch) {
  const int gone = GetParam().make(spare);
  ASSERT_NE(gone, -1);
  std::vector<pollfd> table = watch_table({gone});
  EXPECT_EQ(wait_for_touch_release(table), -1);
  EXPECT_EQ(table[0].fd, -1);
}

TEST_P(GoneDevice, StillJudgesOthersInTheSamePass) {
  const int gone = GetParam().make(spare);
  add_device();
  send(0, lift());
  std::vector<pollfd> table = watch_table({gone, device[0]});
  EXPECT_EQ(wait_for_touch_release(table), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoneDevice, ::testing::ValuesIn(gone_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitForTouchRelease, LastBatchOfAHungUpDeviceIsJudged) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  spare.push_back(ends[0]);
  ASSERT_TRUE(write_batch(ends[1], lift()));
  close(ends[1]);
  std::vector<pollfd> table = watch_table({ends[0]});
  EXPECT_EQ(wait_for_touch_release(table), 0);
}

}  // namespace
