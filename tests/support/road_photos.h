#pragma once
// Generated road photos for the tests that need realistic scenes: each seed a different street,
// crossing and wear, the same every time.

#include <cstdint>
#include <opencv2/core.hpp>

namespace cw::test_support {

// The photo of the road scene of `size` generated from `seed`.
cv::Mat road(cv::Size size, std::uint64_t seed);

// A template cut from the road scene of `size` and `seed`, no larger than `max_size`.
cv::Mat road_template(cv::Size size, std::uint64_t seed, cv::Size max_size);

}  // namespace cw::test_support
