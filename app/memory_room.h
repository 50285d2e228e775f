#pragma once
// How much more memory this process may use before something stops it: the machine running
// out, the kernel's limit on its control group (as containers and cluster jobs set it), or the
// limit on its address space (ulimit -v).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cw::app {

// One limit on the process's memory and the room it leaves, in bytes.
struct RoomLimit {
  std::uint64_t bytes = 0;
  std::string what;  // "the machine's available memory", "the limit of cgroup /a/b", ...
};

// The room under every limit that applies; unset where no limit was found.
struct MemoryRoom {
  std::optional<RoomLimit> machine;        // MemAvailable of /proc/meminfo
  std::optional<RoomLimit> cgroup;         // the tightest control group, the process's or above
  std::optional<RoomLimit> address_space;  // RLIMIT_AS less the current virtual size

  // The tightest of `machine` and `cgroup`: memory the process may still fill. Reservations of
  // address space that are never touched (thread stacks, allocator arenas) do not count here.
  std::optional<RoomLimit> resident() const;
};

// Reads the room of this process now.
MemoryRoom measure_room();

// MemAvailable from the text of /proc/meminfo; nullopt when absent.
std::optional<std::uint64_t> meminfo_available(std::string_view meminfo);

// VmSize from the text of /proc/self/status; nullopt when absent.
std::optional<std::uint64_t> status_virtual_size(std::string_view status);

// Which control group holds the process's memory, from the texts of /proc/self/cgroup and
// /proc/self/mountinfo: the folder of that group in the mounted hierarchy, and the hierarchy's
// mount point (where the walk up to the ancestors ends). A v1 memory hierarchy wins over the
// unified one, as the kernel then accounts memory there. nullopt when neither is mounted.
struct CgroupPlace {
  int version = 2;              // 1 or 2
  std::filesystem::path mount;  // e.g. /sys/fs/cgroup/memory
  std::filesystem::path group;  // e.g. /sys/fs/cgroup/memory/process_api/abc
};
std::optional<CgroupPlace> memory_cgroup(std::string_view proc_self_cgroup,
                                         std::string_view mountinfo);

// The room under the tightest limit among `place.group` and each of its ancestors up to and
// including `place.mount`: limit minus usage, the reclaimable file cache (inactive_file) not
// counted as usage. v2 reads memory.max, memory.current and memory.stat; v1
// memory.limit_in_bytes, memory.usage_in_bytes and total_inactive_file of memory.stat. nullopt
// when no level sets a limit. A usage above its limit leaves no room.
std::optional<RoomLimit> cgroup_room(const CgroupPlace& place);

}  // namespace cw::app
