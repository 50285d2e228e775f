#include "app/memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

namespace cw::app {
namespace {

namespace fs = std::filesystem;

// v1 reports "no limit" as the largest page count times the page size, 2^63 less a page; any
// value from 2^62 up stands for no limit.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The value of the line "<key> <value>" (or "<key>: <value> kB") of a text of such lines, in
// the unit written; `key` includes any colon.
std::optional<std::uint64_t> keyed_value(std::string_view text, std::string_view key) {
  for (std::string_view line : split(text, '\n')) {
    if (line.substr(0, key.size()) != key || line.size() == key.size()) continue;
    if (line[key.size()] != ' ' && line[key.size()] != '\t') continue;
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    const std::size_t unit = rest.find(' ');
    return parse_number(rest.substr(0, unit));
  }
  return std::nullopt;
}

// Mount points in mountinfo write a space, a tab, a line feed and a backslash as octal escapes.
std::string unescape_mount_path(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      int value = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + 3, value, 8);
      if (ec == std::errc() && end == digits.data() + 3) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

struct Mount {
  std::string root;   // the folder of the hierarchy that is mounted
  std::string point;  // where it is mounted
};

// The mount of the v1 hierarchy holding the memory controller (`want_v1`) or of the unified one.
std::optional<Mount> find_mount(std::string_view mountinfo, bool want_v1) {
  for (std::string_view line : split(mountinfo, '\n')) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> head = split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
    if (head.size() < 5 || tail.size() < 3) continue;
    if (want_v1) {
      if (tail[0] != "cgroup") continue;
      const std::vector<std::string_view> options = split(tail[2], ',');
      if (std::find(options.begin(), options.end(), "memory") == options.end()) continue;
    } else if (tail[0] != "cgroup2") {
      continue;
    }
    return Mount{unescape_mount_path(head[3]), unescape_mount_path(head[4])};
  }
  return std::nullopt;
}

// The process's path in the hierarchy whose /proc/self/cgroup line satisfies `matches`.
template <typename Pred>
std::optional<std::string> membership(std::string_view proc_self_cgroup, Pred matches) {
  for (std::string_view line : split(proc_self_cgroup, '\n')) {
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    if (matches(id, controllers)) return std::string(line.substr(second + 1));
  }
  return std::nullopt;
}

fs::path group_folder(const Mount& mount, const std::string& path) {
  // Inside a cgroup namespace the mount's root and the process's path share their beginning.
  std::string relative = path;
  if (mount.root != "/" && relative.compare(0, mount.root.size(), mount.root) == 0) {
    relative.erase(0, mount.root.size());
  }
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  return relative.empty() ? fs::path(mount.point) : fs::path(mount.point) / relative;
}

std::optional<RoomLimit> tighter(std::optional<RoomLimit> a, std::optional<RoomLimit> b) {
  if (!a) return b;
  if (!b) return a;
  return b->bytes < a->bytes ? b : a;
}

std::string group_name(const CgroupPlace& place, const fs::path& folder) {
  const fs::path relative = folder.lexically_relative(place.mount);
  const std::string name = relative == "." ? std::string() : relative.generic_string();
  return "/" + name;
}

}  // namespace

std::optional<RoomLimit> MemoryRoom::resident() const { return tighter(machine, cgroup); }

std::optional<std::uint64_t> meminfo_available(std::string_view meminfo) {
  const std::optional<std::uint64_t> kib = keyed_value(meminfo, "MemAvailable:");
  if (!kib) return std::nullopt;
  return *kib * 1024;
}

std::optional<std::uint64_t> status_virtual_size(std::string_view status) {
  const std::optional<std::uint64_t> kib = keyed_value(status, "VmSize:");
  if (!kib) return std::nullopt;
  return *kib * 1024;
}

std::optional<CgroupPlace> memory_cgroup(std::string_view proc_self_cgroup,
                                         std::string_view mountinfo) {
  if (const std::optional<Mount> v1 = find_mount(mountinfo, true)) {
    const std::optional<std::string> path =
        membership(proc_self_cgroup, [](std::string_view id, std::string_view controllers) {
          const std::vector<std::string_view> names = split(controllers, ',');
          return id != "0" && std::find(names.begin(), names.end(), "memory") != names.end();
        });
    if (path) return CgroupPlace{1, v1->point, group_folder(*v1, *path)};
  }
  if (const std::optional<Mount> v2 = find_mount(mountinfo, false)) {
    const std::optional<std::string> path =
        membership(proc_self_cgroup, [](std::string_view id, std::string_view controllers) {
          return id == "0" && controllers.empty();
        });
    if (path) return CgroupPlace{2, v2->point, group_folder(*v2, *path)};
  }
  return std::nullopt;
}

std::optional<RoomLimit> cgroup_room(const CgroupPlace& place) {
  const char* limit_file = place.version == 1 ? "memory.limit_in_bytes" : "memory.max";
  const char* usage_file = place.version == 1 ? "memory.usage_in_bytes" : "memory.current";
  const char* cache_key = place.version == 1 ? "total_inactive_file" : "inactive_file";
  std::optional<RoomLimit> tightest;
  fs::path folder = place.group;
  for (;;) {
    const std::optional<std::string> limit_text = read_text(folder / limit_file);
    const std::optional<std::uint64_t> limit =
        limit_text ? parse_number(*limit_text) : std::nullopt;  // "max" parses as none
    if (limit && *limit < kNoLimit) {
      const std::optional<std::string> usage_text = read_text(folder / usage_file);
      std::uint64_t usage = usage_text ? parse_number(*usage_text).value_or(0) : 0;
      if (const std::optional<std::string> stat = read_text(folder / "memory.stat")) {
        usage -= std::min(usage, keyed_value(*stat, cache_key).value_or(0));
      }
      const std::uint64_t room = usage < *limit ? *limit - usage : 0;
      tightest = tighter(
          tightest, RoomLimit{room, "the memory limit of cgroup " + group_name(place, folder)});
    }
    if (folder == place.mount || !folder.has_parent_path() || folder.parent_path() == folder) {
      break;
    }
    const fs::path up = folder.parent_path();
    // Never walk out of the hierarchy, even when `group` does not lie below `mount`.
    if (up.lexically_relative(place.mount).native().rfind("..", 0) == 0) break;
    folder = up;
  }
  return tightest;
}

MemoryRoom measure_room() {
  MemoryRoom room;
  if (const std::optional<std::string> meminfo = read_text("/proc/meminfo")) {
    if (const std::optional<std::uint64_t> available = meminfo_available(*meminfo)) {
      room.machine = RoomLimit{*available, "the machine's available memory"};
    }
  }
  const std::optional<std::string> cgroup = read_text("/proc/self/cgroup");
  const std::optional<std::string> mountinfo = read_text("/proc/self/mountinfo");
  if (cgroup && mountinfo) {
    if (const std::optional<CgroupPlace> place = memory_cgroup(*cgroup, *mountinfo)) {
      room.cgroup = cgroup_room(*place);
    }
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::optional<std::string> status = read_text("/proc/self/status");
    const std::uint64_t used = status ? status_virtual_size(*status).value_or(0) : 0;
    const std::uint64_t cap = limit.rlim_cur;
    room.address_space =
        RoomLimit{used < cap ? cap - used : 0, "the address-space limit (ulimit -v)"};
  }
  return room;
}

}  // namespace cw::app
