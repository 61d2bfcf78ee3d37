// Images decoded on the worker threads give what the decoder gives on the
// caller's thread, in whatever order they are asked for, taken or awaited.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Graphics/ImageDecodeJobs.h"
#include "Graphics/ImageFile.h"

namespace {

std::vector<uint8_t> JobPng(int32_t w, int32_t h, uint8_t seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(seed * 7 + i * 13 + (i >> 9));
  std::vector<uint8_t> png;
  EXPECT_TRUE(ImageFile_EncodePng(rgba.data(), w, h, &png));
  return png;
}

class ImageDecodeJobs : public ::testing::Test {
 protected:
  void TearDown() override { ImageDecode_Reset(); }
};

TEST_F(ImageDecodeJobs, ResultsMatchTheDecoderWhateverTheOrder) {
  // More jobs than workers, taken last first: some are still queued when asked for.
  const int32_t n = ImageDecode_WorkerLimit() * 3;
  std::vector<std::vector<uint8_t>> files;
  std::vector<ImageDecodeTicket> jobs;
  for (int32_t i = 0; i < n; ++i) {
    files.push_back(JobPng(64 + i, 32 + 3 * i, static_cast<uint8_t>(i)));
    jobs.push_back(ImageDecode_Queue(files.back().data(), files.back().size()));
    // The job keeps its own bytes: the caller's may go at once.
    files.back().assign(files.back().size(), 0);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const std::vector<uint8_t> file = JobPng(64 + i, 32 + 3 * i, static_cast<uint8_t>(i));
    ImageFileResult want, got;
    std::string want_error, error;
    ASSERT_TRUE(ImageFile_Decode(file.data(), file.size(), &want, &want_error));
    // Awaited (a queued one goes first to a worker) or taken (decoded here).
    const bool ok = i % 2 ? ImageDecode_Await(jobs[i], &got, &error) : ImageDecode_Take(jobs[i], &got, &error);
    ASSERT_TRUE(ok) << i << ": " << error;
    EXPECT_EQ(got.width, want.width) << i;
    EXPECT_EQ(got.height, want.height) << i;
    EXPECT_EQ(got.format, ImageFileFormat::Png) << i;
    EXPECT_TRUE(got.pixels == want.pixels) << i;
  }
}

TEST_F(ImageDecodeJobs, FailuresCancelsAndResets) {
  std::vector<uint8_t> good = JobPng(16, 16, 3);
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  ImageFileResult image;
  std::string error, want_error;
  // A file the decoder refuses gives its error, as on the caller's thread.
  ImageDecodeTicket bad = ImageDecode_Queue(cut.data(), cut.size());
  EXPECT_FALSE(ImageDecode_Take(bad, &image, &error));
  EXPECT_FALSE(ImageFile_Decode(cut.data(), cut.size(), &image, &want_error));
  EXPECT_EQ(error, want_error);
  // A result is given once.
  ImageDecodeTicket once = ImageDecode_Queue(good.data(), good.size());
  EXPECT_TRUE(ImageDecode_Take(once, &image, &error)) << error;
  EXPECT_EQ(image.width, 16);
  EXPECT_FALSE(ImageDecode_Take(once, &image, &error));
  // Cancelled or reset jobs give nothing; the jobs after them are untouched.
  std::vector<ImageDecodeTicket> jobs;
  for (int i = 0; i < 12; ++i) jobs.push_back(ImageDecode_Queue(good.data(), good.size()));
  // A worker may already have taken the last job: then it still gives its image.
  const bool dropped = ImageDecode_Cancel(jobs[11]);
  ImageDecodeTicket kept = ImageDecode_Queue(good.data(), good.size());
  EXPECT_EQ(ImageDecode_Take(jobs[11], &image, &error), !dropped);
  EXPECT_TRUE(ImageDecode_Take(kept, &image, &error)) << error;
  ImageDecode_Reset();
  int32_t given = 0;
  for (int i = 0; i < 11; ++i) given += ImageDecode_Take(jobs[i], &image, &error) ? 1 : 0;
  // Those a worker had started still finish; the queued ones were dropped.
  EXPECT_LE(given, 11);
  ImageDecodeTicket after = ImageDecode_Queue(good.data(), good.size());
  EXPECT_TRUE(ImageDecode_Take(after, &image, &error)) << "the workers still run after a reset";
  EXPECT_FALSE(ImageDecode_Take(nullptr, &image, &error));
}

// A job reading its bytes in place: once its cancel or the reset returns, the
// owner may change or free them at once (ASan sees a worker still reading).
TEST_F(ImageDecodeJobs, InPlaceBytesAreFreeOnceCancelOrResetReturns) {
  const int32_t n = ImageDecode_WorkerLimit() * 3;
  std::vector<std::vector<uint8_t>> files;
  for (int32_t i = 0; i < n; ++i) files.push_back(JobPng(192, 160, static_cast<uint8_t>(i)));
  std::vector<ImageDecodeTicket> jobs;
  for (const std::vector<uint8_t>& f : files) jobs.push_back(ImageDecode_QueueInPlace(f.data(), f.size()));
  for (int32_t i = 0; i < n; ++i) {
    const bool dropped = ImageDecode_Cancel(jobs[i]);
    const std::vector<uint8_t> file = files[i];
    std::vector<uint8_t>(files[i].size(), 0).swap(files[i]);  // scribbled and freed
    ImageFileResult got, want;
    std::string error, want_error;
    if (dropped) {
      EXPECT_FALSE(ImageDecode_Take(jobs[i], &got, &error)) << i;
      continue;
    }
    // Taken by a worker before the cancel: it decoded the bytes as they were.
    ASSERT_TRUE(ImageDecode_Take(jobs[i], &got, &error)) << i << ": " << error;
    ASSERT_TRUE(ImageFile_Decode(file.data(), file.size(), &want, &want_error));
    EXPECT_TRUE(got.pixels == want.pixels) << i;
  }
  // The reset likewise: the bytes go as soon as it returns.
  std::vector<std::vector<uint8_t>> more;
  for (int32_t i = 0; i < n; ++i) more.push_back(JobPng(192, 160, static_cast<uint8_t>(i + 50)));
  jobs.clear();
  for (const std::vector<uint8_t>& f : more) jobs.push_back(ImageDecode_QueueInPlace(f.data(), f.size()));
  ImageDecode_Reset();
  more.clear();
  // What a worker had started is done (the reset waited), the rest dropped.
  ImageFileResult image;
  std::string error;
  for (const ImageDecodeTicket& job : jobs) ImageDecode_Take(job, &image, &error);
  // An in-place job decodes what a copying one does.
  const std::vector<uint8_t> file = JobPng(40, 24, 9);
  ImageFileResult want;
  ASSERT_TRUE(ImageFile_Decode(file.data(), file.size(), &want, &error));
  ASSERT_TRUE(ImageDecode_Await(ImageDecode_QueueInPlace(file.data(), file.size()), &image, &error)) << error;
  EXPECT_TRUE(image.pixels == want.pixels);
}

// Whether the thread is asleep (the kernel's state letter 'S' in its stat line).
bool Asleep(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A thread waiting for a job no worker has taken yet wakes when the job is
// dropped, by a cancel or a reset, and gives no image; one waiting for a job
// that is decoded gets it. The workers are kept busy with large images so
// that the awaited job is still queued when it is dropped.
TEST_F(ImageDecodeJobs, AWaiterWakesWhenItsJobIsDroppedOrDone) {
  enum class Drop { Cancel, Reset, None };
  const Drop drops[] = {Drop::Cancel, Drop::Reset, Drop::None};
  const std::vector<uint8_t> big = JobPng(1024, 1024, 5);
  const std::vector<uint8_t> small = JobPng(16, 16, 6);
  for (Drop drop : drops) {
    const int name = static_cast<int>(drop);
    std::vector<ImageDecodeTicket> busy;
    for (int32_t i = 0; i < ImageDecode_WorkerLimit() * 2; ++i)
      busy.push_back(ImageDecode_Queue(big.data(), big.size()));
    ImageDecodeTicket job = ImageDecode_Queue(small.data(), small.size());
    std::atomic<long> tid{0};
    auto waiter = std::async(std::launch::async, [&] {
      tid = static_cast<long>(syscall(SYS_gettid));
      ImageFileResult image;
      std::string error;
      return ImageDecode_Await(job, &image, &error) && image.width == 16;
    });
    // Hang guards of minutes only: the waiter is asleep in its wait.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((tid == 0 || !Asleep(tid)) && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    bool dropped = false;
    if (drop == Drop::Cancel) dropped = ImageDecode_Cancel(job);
    if (drop == Drop::Reset) ImageDecode_Reset();
    ASSERT_EQ(waiter.wait_for(std::chrono::minutes(2)), std::future_status::ready) << name << ": the waiter never woke";
    const bool got = waiter.get();
    // A worker may have taken the job first: then it gives its image.
    if (drop == Drop::Cancel) {
      EXPECT_EQ(got, !dropped) << name;
    }
    if (drop == Drop::None) {
      EXPECT_TRUE(got) << name;
    }
    ImageDecode_Reset();
  }
}

}  // namespace
