#include "tools/survey/shards.h"

#include <algorithm>
#include <map>

#include "app/image_loader.h"

namespace cw::survey {
namespace {

// allowed[b] is true when a shard may end after the first b photos: no photo before the cut
// shares its base name with one after it. allowed[0] and allowed[n] are always true.
std::vector<bool> allowed_cuts(const std::vector<std::string>& files) {
  std::map<std::string, std::size_t> last_of_name;
  for (std::size_t i = 0; i < files.size(); ++i) last_of_name[app::base_name(files[i])] = i;
  std::vector<bool> allowed(files.size() + 1, false);
  allowed[0] = true;
  std::size_t reach = 0;  // the furthest photo that an earlier one of the same name reaches to
  for (std::size_t i = 0; i < files.size(); ++i) {
    reach = std::max(reach, last_of_name[app::base_name(files[i])]);
    allowed[i + 1] = reach == i;
  }
  return allowed;
}

}  // namespace

ShardSplit split_into_shards(const std::vector<std::string>& files, std::size_t wanted) {
  ShardSplit split;
  const std::size_t n = files.size();
  if (n == 0) return split;
  wanted = std::max<std::size_t>(1, wanted);
  std::size_t shards = wanted;
  if (wanted > n) {
    shards = n;
    split.notes.push_back(std::to_string(wanted) + " shards asked for " + std::to_string(n) +
                          " photos: one shard per photo");
  }

  const std::vector<bool> allowed = allowed_cuts(files);
  std::size_t first = 0;
  for (std::size_t k = 0; k < shards && first < n; ++k) {
    // The rest is shared evenly among the shards still to come, larger ones first; the cut then
    // moves forward to the first place where no base name is split.
    const std::size_t left = shards - k;
    std::size_t end = k + 1 == shards ? n : first + (n - first + left - 1) / left;
    while (!allowed[end]) ++end;
    split.shards.push_back(ShardRange{first, end - first});
    first = end;
  }

  if (split.shards.size() < shards) {
    const std::size_t made = split.shards.size();
    split.notes.push_back(std::to_string(made) + (made == 1 ? " shard" : " shards") +
                          " instead of " + std::to_string(shards) +
                          ": photos that share a base name stay in one shard");
  }
  std::size_t smallest = n;
  std::size_t largest = 0;
  for (const ShardRange& s : split.shards) {
    smallest = std::min(smallest, s.count);
    largest = std::max(largest, s.count);
  }
  if (largest - smallest > 1) {
    std::string sizes;
    for (const ShardRange& s : split.shards)
      sizes += (sizes.empty() ? "" : ", ") + std::to_string(s.count);
    split.notes.push_back("uneven shards (" + sizes +
                          " photos): photos that share a base name stay in one shard");
  }
  return split;
}

}  // namespace cw::survey
