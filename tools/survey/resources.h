#pragma once
// What one array task asks the scheduler for: its CPUs, and memory for as many workers as
// CPUs, planned from the photos' headers without decoding them.

#include <cstdint>
#include <string>
#include <vector>

namespace cw::survey {

// Memory for the program itself (code, libraries, allocator) when its batch measures the room
// it has: the batch counts only what is left then.
inline constexpr std::uint64_t kProgramBytes = 64ull * 1024 * 1024;

// Bytes one worker needs for each photo `files` of `folder` (a path ending in "/"), from the
// size in its JPEG header, turned upright; 0 for a file without a readable header, which the
// batch runs alone whatever its size.
std::vector<std::uint64_t> photo_working_sets(const std::string& folder,
                                              const std::vector<std::string>& files);

// Bytes of the templates of `folder` once decoded, from their headers: the batch holds them
// all for the whole run.
std::uint64_t template_bytes(const std::string& folder);

// The memory a task with `cpus` CPUs asks for: room for that many workers on its largest photo
// (`working_set` bytes) beside the templates, plus the program itself.
std::uint64_t task_memory(unsigned cpus, std::uint64_t working_set, std::uint64_t templates);

// sbatch's option for `bytes`, in whole MiB rounded up: "--mem=180M".
std::string memory_option(std::uint64_t bytes);

// True when `options` (for sbatch) already say how much memory a task gets (--mem,
// --mem-per-cpu, --mem-per-gpu), so that no request of ours is added.
bool names_memory(const std::vector<std::string>& options);

}  // namespace cw::survey
