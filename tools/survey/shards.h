#pragma once
// How a survey's photos are split into shards: contiguous ranges of the listing, as even as
// the photos that share a base name allow.

#include <cstddef>
#include <string>
#include <vector>

namespace cw::survey {

// One shard: the photos at `first` to `first + count - 1` of the listing.
struct ShardRange {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t last() const { return first + count - 1; }
  bool operator==(const ShardRange& o) const { return first == o.first && count == o.count; }
};

// The shards of a listing and what the caller should tell the user about them.
struct ShardSplit {
  std::vector<ShardRange> shards;  // in listing order, together covering every photo once
  std::vector<std::string> notes;  // more shards asked than photos, fewer shards, uneven sizes
};

// Splits `files` (photo file names in listing order) into `wanted` shards (at least 1) of
// nearly equal size. Photos that share a base name write the same output files, so they must
// run in one task one after the other: a boundary never falls between two of them, and the
// shard holding the earlier one reaches to the later one, which can leave fewer or uneven
// shards. More shards than photos gives one shard per photo. No photos give no shard.
ShardSplit split_into_shards(const std::vector<std::string>& files, std::size_t wanted);

}  // namespace cw::survey
