#include "app/memory_room.h"

#include <gtest/gtest.h>

#include <fstream>

namespace cw::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A made-up cgroup hierarchy in a temporary folder.
class CgroupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("cw_cgroup_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes `file` of the group at `group` (relative to the root) with `text`.
  void write(const std::string& group, const std::string& file, const std::string& text) {
    const fs::path folder = group.empty() ? root_ : root_ / group;
    fs::create_directories(folder);
    std::ofstream(folder / file) << text;
  }

  CgroupPlace place(int version, const std::string& group) const {
    return CgroupPlace{version, root_, group.empty() ? root_ : root_ / group};
  }

  fs::path root_;
};

TEST_F(CgroupTree, V2LimitSetOnlyOnAnAncestor) {
  // Slurm and container runtimes put the limit on a parent; the job's own group has none.
  write("", "cgroup.controllers", "cpu memory\n");
  write("system.slice", "memory.max", "max\n");
  write("job_7", "memory.max", "1073741824\n");
  write("job_7", "memory.current", "268435456\n");
  write("job_7", "memory.stat", "anon 200000000\nfile 68435456\ninactive_file 0\n");
  write("job_7/step_0", "memory.max", "max\n");
  write("job_7/step_0", "memory.current", "200000000\n");
  write("job_7/step_0/task_0", "memory.max", "max\n");
  write("job_7/step_0/task_0", "memory.current", "150000000\n");

  const std::optional<RoomLimit> room = cgroup_room(place(2, "job_7/step_0/task_0"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->bytes, 1073741824u - 268435456u);
  EXPECT_NE(room->what.find("cgroup /job_7"), std::string::npos) << room->what;
  EXPECT_EQ(room->what.find("step_0"), std::string::npos) << room->what;
}

TEST_F(CgroupTree, FileCacheIsNotUsage) {
  // A group whose usage is mostly page cache that the kernel would reclaim first.
  write("a", "memory.max", std::to_string(2048 * kMiB) + "\n");
  write("a", "memory.current", std::to_string(1900 * kMiB) + "\n");
  write("a", "memory.stat",
        "anon " + std::to_string(100 * kMiB) + "\nfile " + std::to_string(1800 * kMiB) +
            "\nactive_file " + std::to_string(300 * kMiB) + "\ninactive_file " +
            std::to_string(1500 * kMiB) + "\n");
  const std::optional<RoomLimit> room = cgroup_room(place(2, "a"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->bytes, (2048 - 400) * kMiB);
}

TEST_F(CgroupTree, V1ReadsItsOwnFilesAndTheTightestLevelWins) {
  const std::string unlimited = "9223372036854771712\n";
  write("", "memory.limit_in_bytes", unlimited);
  write("", "memory.usage_in_bytes", std::to_string(9000 * kMiB));
  write("docker", "memory.limit_in_bytes", std::to_string(8192 * kMiB) + "\n");
  write("docker", "memory.usage_in_bytes", std::to_string(4096 * kMiB) + "\n");
  write("docker", "memory.stat",
        "cache 1\ninactive_file 999999999\ntotal_inactive_file " + std::to_string(1024 * kMiB) +
            "\n");
  write("docker/c1", "memory.limit_in_bytes", std::to_string(6144 * kMiB) + "\n");
  // docker leaves 8192 - (4096 - 1024) = 5120 MiB: its cache does not count, and the plain
  // inactive_file line of v1 is the group's own share, not the hierarchy's.
  write("docker/c1", "memory.usage_in_bytes", std::to_string(2048 * kMiB) + "\n");
  const std::optional<RoomLimit> room = cgroup_room(place(1, "docker/c1"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->bytes, 4096 * kMiB);
  EXPECT_NE(room->what.find("/docker/c1"), std::string::npos) << room->what;

  write("docker/c1", "memory.usage_in_bytes", std::to_string(512 * kMiB) + "\n");
  const std::optional<RoomLimit> parent = cgroup_room(place(1, "docker/c1"));
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->bytes, 5120 * kMiB);
  EXPECT_EQ(parent->what, "the memory limit of cgroup /docker");
}

TEST_F(CgroupTree, NoLimitAnywhereAndUsageAboveTheLimit) {
  write("", "memory.max", "max\n");
  write("free", "memory.max", "max\n");
  write("free", "memory.current", "12345\n");
  EXPECT_FALSE(cgroup_room(place(2, "free")));
  write("", "memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_FALSE(cgroup_room(place(1, "")));

  write("full", "memory.max", "1000\n");
  write("full", "memory.current", "5000\n");
  const std::optional<RoomLimit> room = cgroup_room(place(2, "full"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->bytes, 0u);
}

TEST(MemoryCgroup, FindsTheGroupOfTheMemoryController) {
  const std::string v1_mounts =
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const std::string v2_mounts = "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
  struct Case {
    const char* name;
    std::string cgroup;
    std::string mountinfo;
    int version;
    const char* mount;
    const char* group;
  };
  const Case cases[] = {
      {"hybrid: the v1 memory hierarchy wins", "4:memory:/process_api/abc\n1:cpu:/\n0::/x\n",
       v1_mounts, 1, "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory/process_api/abc"},
      {"v1 controllers mounted together", "5:cpu,memory:/job\n",
       "36 32 0:33 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n", 1,
       "/sys/fs/cgroup/cpu,memory", "/sys/fs/cgroup/cpu,memory/job"},
      {"unified only", "0::/user.slice/session-2.scope\n", v2_mounts, 2, "/sys/fs/cgroup",
       "/sys/fs/cgroup/user.slice/session-2.scope"},
      {"inside a cgroup namespace", "0::/\n", v2_mounts, 2, "/sys/fs/cgroup", "/sys/fs/cgroup"},
      {"a mounted subtree", "0::/kubepods/pod1/c2\n",
       "30 1 0:26 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", 2, "/sys/fs/cgroup",
       "/sys/fs/cgroup/c2"},
      {"an escaped mount point", "0::/a\n",
       "30 1 0:26 / /mnt/my\\040cgroups rw - cgroup2 cgroup2 rw\n", 2, "/mnt/my cgroups",
       "/mnt/my cgroups/a"},
  };
  for (const Case& c : cases) {
    const std::optional<CgroupPlace> p = memory_cgroup(c.cgroup, c.mountinfo);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->version, c.version) << c.name;
    EXPECT_EQ(p->mount, fs::path(c.mount)) << c.name;
    EXPECT_EQ(p->group, fs::path(c.group)) << c.name;
  }
  EXPECT_FALSE(memory_cgroup("0::/a\n", "20 1 8:1 / / rw - ext4 /dev/vda rw\n"));
  EXPECT_FALSE(memory_cgroup("", v2_mounts));
}

TEST(MemoryRoom, ProcFilesAndTheTightestLimit) {
  EXPECT_EQ(meminfo_available("MemTotal:       24680644 kB\nMemFree:  1 kB\n"
                              "MemAvailable:   24304864 kB\n"),
            std::optional<std::uint64_t>(24304864ull * 1024));
  EXPECT_FALSE(meminfo_available("MemTotal: 5 kB\n"));
  EXPECT_EQ(status_virtual_size("Name:\tcrosswalk\nVmPeak:\t  200 kB\nVmSize:\t  194904 kB\n"),
            std::optional<std::uint64_t>(194904ull * 1024));

  MemoryRoom room;
  EXPECT_FALSE(room.resident());
  room.machine = RoomLimit{8 * kMiB, "machine"};
  EXPECT_EQ(room.resident()->what, "machine");
  room.cgroup = RoomLimit{3 * kMiB, "cgroup"};
  EXPECT_EQ(room.resident()->bytes, 3 * kMiB);
  room.address_space = RoomLimit{1 * kMiB, "address space"};
  EXPECT_EQ(room.resident()->what, "cgroup") << "address space is not resident memory";
}

}  // namespace
}  // namespace cw::app
