#include "app/batch.h"

#include <gtest/gtest.h>

namespace cw::app {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

std::uint64_t after_margin(std::uint64_t room) { return room - (64 * kMiB + room / 32); }

TEST(WorkerPlan, EveryWorkerWithoutLimits) {
  const WorkerPlan plan = plan_workers(15, MemoryRoom{}, 600 * kMiB, 10 * kMiB, 15);
  EXPECT_EQ(plan.workers, 15u);
  EXPECT_EQ(plan.budget, MemoryBudget::kUnbounded);
  EXPECT_TRUE(plan.warning.empty());
}

TEST(WorkerPlan, ResidentRoomLowersTheCountAndSaysWhy) {
  MemoryRoom room;
  room.machine = RoomLimit{20 * kGiB, "the machine's available memory"};
  room.cgroup = RoomLimit{6 * kGiB, "the memory limit of cgroup /job_1"};
  const std::uint64_t photo = 612 * kMiB;  // 4000 x 3000
  const WorkerPlan plan = plan_workers(15, room, photo, 30 * kMiB, 15);
  const std::uint64_t usable = after_margin(6 * kGiB);
  EXPECT_EQ(plan.workers, (usable - 30 * kMiB) / photo);
  EXPECT_EQ(plan.budget, usable);
  EXPECT_EQ(plan.warning,
            "memory for 9 of 15 workers (6.0 GiB of room under the memory limit of cgroup /job_1, "
            "612 MiB per worker for the largest photo); running 9");
  // Address space reserved by threads does not count against resident memory.
  EXPECT_EQ(plan_workers(15, room, photo, 30 * kMiB, 1000).workers, plan.workers);
}

TEST(WorkerPlan, AddressSpaceCountsTheThreadsReservations) {
  MemoryRoom room;
  room.address_space = RoomLimit{4 * kGiB, "the address-space limit (ulimit -v)"};
  const std::uint64_t photo = 200 * kMiB;
  const unsigned library = 4;
  const WorkerPlan plan = plan_workers(15, room, photo, 0, library);
  const std::uint64_t usable = after_margin(4 * kGiB) - library * 72 * kMiB;
  EXPECT_EQ(plan.workers, usable / (photo + 72 * kMiB));
  EXPECT_EQ(plan.budget, usable - plan.workers * 72 * kMiB);
  EXPECT_NE(plan.warning.find("under the address-space limit (ulimit -v)"), std::string::npos)
      << plan.warning;
  // The tighter of two limits is the one named.
  room.machine = RoomLimit{1 * kGiB, "the machine's available memory"};
  const WorkerPlan tighter = plan_workers(15, room, photo, 0, library);
  EXPECT_EQ(tighter.workers, after_margin(1 * kGiB) / photo);
  EXPECT_NE(tighter.warning.find("the machine's available memory"), std::string::npos);
}

TEST(WorkerPlan, LessThanOnePhotoRunsOneWorkerAndSaysSo) {
  MemoryRoom room;
  room.cgroup = RoomLimit{300 * kMiB, "the memory limit of cgroup /small"};
  const WorkerPlan plan = plan_workers(8, room, 612 * kMiB, 0, 8);
  EXPECT_EQ(plan.workers, 1u);
  EXPECT_EQ(plan.warning,
            "memory for less than one worker (300 MiB of room under the memory limit of cgroup "
            "/small, 612 MiB per worker for the largest photo); running one, and the run may stop "
            "for want of memory");
  // Exactly enough for what is wanted: no warning.
  room.cgroup->bytes = 1340 * kMiB;  // 64 MiB + 1/32 + 2 x 612 MiB is 1330 MiB
  EXPECT_EQ(plan_workers(2, room, 612 * kMiB, 0, 8).warning, "");
  // No photos: nothing to warn about.
  EXPECT_EQ(plan_workers(8, room, 0, 0, 8).warning, "");
}

}  // namespace
}  // namespace cw::app
