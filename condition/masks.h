#pragma once
// The two black-and-white paint masks: the raw Otsu mask and its morphological closing.

#include <opencv2/core.hpp>

namespace cw::condition {

// Otsu mask of a CV_8UC3 blue-green-red image: OpenCV grey conversion, then Otsu's threshold;
// pixels brighter than the threshold are 255, all others 0. CV_8UC1 of the input's size. An
// empty image gives an empty mask.
cv::Mat otsu_mask(const cv::Mat& bgr);

// Closing of a 0/255 CV_8UC1 mask: n dilations, then n erosions, each with a 6 x 6 square whose
// anchor is column 3, row 3 (the window of pixel (x, y) spans columns x-3..x+2 and rows
// y-3..y+2, both ends inclusive). Pixels beyond the border never take part. n below 1 acts as 1.
// Away from the border white areas keep their size and move n pixels right and n down, and dark
// gaps up to 5n pixels wide are filled. Returns a new mask; the input is not changed.
cv::Mat close_mask(const cv::Mat& otsu, int num_morpho_iter);

}  // namespace cw::condition
