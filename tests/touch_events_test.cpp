// SPDX-License-Identifier: MIT
#include "touch_events.h"

#include "event_records.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <string>

namespace {

// Feeds input_event records to scan_event_batch through sockets and pipes and checks the
// batch_result of each call. The table cases use a seqpacket socket, so one write_batch arrives as
// one batch. The tests on split input call the scanner twice on the same descriptor, showing that
// a release seen in one call is not carried into the next. Pipes and a directory supply a byte
// stream, end of file, an empty non-blocking read and a failing read.
constexpr std::size_t record_size = sizeof(input_event);

// A seqpacket socket keeps message boundaries: each write is one read,
// as each report is one read of an event device.
struct SeqpacketDevice : ::testing::Test {
  // Stays -1 if SetUp fails: TearDown still runs then, and close(-1) merely returns an error.
  int device = -1;
  int feeder = -1;
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    device = ends[0];
    feeder = ends[1];
  }
  void TearDown() override {
    close(device);
    close(feeder);
  }
};

struct BatchCase {
  std::string name;
  std::vector<input_event> records;
  // Bytes cut from the end (negative) or zero bytes added (positive).
  int byte_adjust;
  batch_result expected;
};

// Test names carry the case name; no need for a byte dump of the case.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// The tail always ends the batch, so count sets its position: 63 motion records and {touch(0)} put
// the release in record 64.
std::vector<input_event> filled_with_motion(std::size_t count, std::vector<input_event> tail) {
  std::vector<input_event> batch(count, motion(5));
  batch.insert(batch.end(), tail.begin(), tail.end());
  return batch;
}

// A completed touch takes touch(0) with a syn record of any code somewhere after it in the same
// batch. Records in between do not cancel it, not even a new touch(1).
const BatchCase batch_cases[] = {
    {"ReleaseThenSyn", lift(), 0, batch_result::touch_completed},
    {"SynBeforeReleaseOnly", {syn(), touch(0)}, 0, batch_result::no_touch},
    {"ReleaseContactSyn", {touch(0), touch(1), syn()}, 0, batch_result::touch_completed},
    {"ReleaseAmongMotion", {motion(1), touch(0), motion(2), syn()}, 0, batch_result::touch_completed},
    {"ContactOnly", {touch(1), syn()}, 0, batch_result::no_touch},
    {"TouchValueTwo", {touch(2), syn()}, 0, batch_result::no_touch},
    {"OtherButtonRelease", {record(EV_KEY, BTN_LEFT, 0), syn()}, 0, batch_result::no_touch},
    {"KeyRelease", {record(EV_KEY, KEY_A, 0), syn()}, 0, batch_result::no_touch},
    {"SynDroppedCounts", {touch(0), syn(SYN_DROPPED)}, 0, batch_result::touch_completed},
    {"SynMtReportCounts", {touch(0), syn(SYN_MT_REPORT)}, 0, batch_result::touch_completed},
    {"ReleaseWithoutSyn", {motion(1), touch(0)}, 0, batch_result::no_touch},
    {"OneRecord", {touch(0)}, 0, batch_result::no_touch},
    {"LessThanOneRecord", {touch(0)}, -1, batch_result::no_touch},
    {"SynCutShort", lift(), -1, batch_result::no_touch},
    {"PartialTailIgnored", lift(), static_cast<int>(record_size / 2), batch_result::touch_completed},
    {"FullBatch", filled_with_motion(62, lift()), 0, batch_result::touch_completed},
};

class ScanEventBatch : public SeqpacketDevice,
                       public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ScanEventBatch, JudgesOneBatch) {
  const BatchCase& c = GetParam();
  std::vector<std::byte> bytes(bytes_of(c.records).begin(), bytes_of(c.records).end());
  // A negative byte_adjust wraps in unsigned arithmetic and the sum wraps back: 24 bytes with -1
  // become 23, one byte short of a whole record.
  bytes.resize(bytes.size() + c.byte_adjust);
  ASSERT_TRUE(write_batch(feeder, bytes));

  EXPECT_EQ(scan_event_batch(device), c.expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Batches, ScanEventBatch, ::testing::ValuesIn(batch_cases),
                         [](const auto& info) { return info.param.name; });

using ScanEventBatchAcrossReads = SeqpacketDevice;

// The release is the last of 64 records and its syn opens the next batch, so neither call sees
// both.
TEST_F(ScanEventBatchAcrossReads, ReleaseAndSynInSeparateBatchesNeverCount) {
  ASSERT_TRUE(write_batch(feeder, filled_with_motion(63, {touch(0)})));
  ASSERT_TRUE(write_batch(feeder, std::vector{syn()}));

  EXPECT_EQ(scan_event_batch(device), batch_result::no_touch);
  EXPECT_EQ(scan_event_batch(device), batch_result::no_touch);
}

TEST_F(ScanEventBatchAcrossReads, ReadsAtMostSixtyFourRecords) {
  // On a stream, whatever lies beyond 64 records waits for the next read.
  int stream[2];
  ASSERT_EQ(pipe(stream), 0);
  ASSERT_TRUE(write_batch(stream[1], filled_with_motion(64, lift())));

  EXPECT_EQ(scan_event_batch(stream[0]), batch_result::no_touch);
  EXPECT_EQ(scan_event_batch(stream[0]), batch_result::touch_completed);
  close(stream[0]);
  close(stream[1]);
}

TEST_F(ScanEventBatchAcrossReads, EachBatchIsReadOnce) {
  ASSERT_TRUE(write_batch(feeder, press()));
  ASSERT_TRUE(write_batch(feeder, lift()));

  EXPECT_EQ(scan_event_batch(device), batch_result::no_touch);
  EXPECT_EQ(scan_event_batch(device), batch_result::touch_completed);
}

TEST(ScanEventBatchFailures, EndOfFileMeansDeviceLost) {
  int stream[2];
  ASSERT_EQ(pipe(stream), 0);
  // With the only write end closed, read returns 0 at once instead of blocking.
  close(stream[1]);
  EXPECT_EQ(scan_event_batch(stream[0]), batch_result::device_lost);
  close(stream[0]);
}

TEST(ScanEventBatchFailures, FailedReadMeansDeviceLost) {
  // A directory opens read-only without error, but read on it fails with EISDIR.
  const int directory = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(scan_event_batch(directory), batch_result::device_lost);
  close(directory);
}

TEST(ScanEventBatchFailures, WouldBlockIsNoTouchButNotLost) {
  int stream[2];
  // The write end stays open during the scan; without it the empty pipe would report end of file,
  // not EAGAIN.
  ASSERT_EQ(pipe2(stream, O_NONBLOCK), 0);
  EXPECT_EQ(scan_event_batch(stream[0]), batch_result::no_touch);
  close(stream[0]);
  close(stream[1]);
}

}  // namespace
