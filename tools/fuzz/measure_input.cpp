#include "tools/fuzz/measure_input.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/numeric.h"

namespace cw::fuzz {

const std::vector<double> kParamTable = {0.2,
                                         0.5,
                                         0.6,
                                         0.0,
                                         -0.0,
                                         1.0,
                                         std::nextafter(1.0, 0.0),
                                         std::nextafter(1.0, 2.0),
                                         0.99,
                                         0.1,
                                         0.25,
                                         0.75,
                                         2.0,
                                         -0.5,
                                         -1.0,
                                         5.0,
                                         100.0,
                                         1e-300,
                                         DBL_TRUE_MIN,
                                         -DBL_TRUE_MIN,
                                         1e300,
                                         -1e300,
                                         DBL_MAX,
                                         -DBL_MAX};

namespace {

constexpr int kMaxSide = 64;
constexpr int kMaxShapes = 33;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  double real() {
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) b = byte();
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return std::isfinite(v) ? v : 0.0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Writer {
 public:
  void byte(int b) { out_.push_back(static_cast<std::uint8_t>(b)); }

  // Writes a table selector when the value is in the table, else the double itself.
  void param(double v) {
    for (std::size_t i = 0; i < kParamTable.size(); ++i) {
      if (std::memcmp(&kParamTable[i], &v, sizeof v) == 0) {
        byte(static_cast<int>(i));
        return;
      }
    }
    byte(0x80);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    for (int i = 0; i < 8; ++i) byte(static_cast<int>((bits >> (8 * i)) & 0xff));
  }

  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

void draw(cv::Mat& mask, const Shape& s) {
  const int x = s.x % mask.cols;
  const int y = s.y % mask.rows;
  const int width = s.width % kMaxSide + 1;
  const int height = s.height % kMaxSide + 1;
  for (int i = 0; i < height && y + i < mask.rows; ++i) {
    const int left = x + static_cast<int>(floor_div(static_cast<std::int64_t>(i) * s.shear, 8));
    const int from = std::max(left, 0);
    const int to = std::min(left + width, mask.cols);
    if (from < to) mask.row(y + i).colRange(from, to).setTo(255);
  }
}

cv::Mat drawn(cv::Size size, const std::vector<Shape>& shapes) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  for (const Shape& s : shapes) draw(mask, s);
  return mask;
}

cv::Mat read_mask(Reader& in, cv::Size size, bool shapes) {
  if (shapes) {
    std::vector<Shape> list(in.byte() % kMaxShapes);
    for (Shape& s : list) {
      s.x = in.byte();
      s.y = in.byte();
      s.width = in.byte();
      s.height = in.byte();
      s.shear = static_cast<std::int8_t>(in.byte());
    }
    return drawn(size, list);
  }
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  std::uint8_t bits = 0;
  int index = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x, ++index) {
      if (index % 8 == 0) bits = in.byte();
      if ((bits >> (index % 8)) & 1) mask.at<std::uint8_t>(y, x) = 255;
    }
  }
  return mask;
}

void write_mask(Writer& out, cv::Size size, const std::vector<Shape>& shapes, bool as_shapes) {
  if (as_shapes) {
    out.byte(static_cast<int>(shapes.size()));
    for (const Shape& s : shapes) {
      out.byte(s.x);
      out.byte(s.y);
      out.byte(s.width);
      out.byte(s.height);
      out.byte(static_cast<std::uint8_t>(s.shear));
    }
    return;
  }
  const cv::Mat mask = drawn(size, shapes);
  int bits = 0;
  int index = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x, ++index) {
      if (mask.at<std::uint8_t>(y, x) == 255) bits |= 1 << (index % 8);
      if (index % 8 == 7) {
        out.byte(bits);
        bits = 0;
      }
    }
  }
  if (index % 8 != 0) out.byte(bits);
}

// The same pixels inside a buffer one pixel larger on every side, whose frame is white: a stage
// that reads past the window or assumes continuous rows then sees different pixels.
cv::Mat as_view(const cv::Mat& mask) {
  cv::Mat buffer(mask.rows + 2, mask.cols + 2, CV_8UC1, cv::Scalar(255));
  cv::Mat window = buffer(cv::Rect(1, 1, mask.cols, mask.rows));
  mask.copyTo(window);
  return window;
}

}  // namespace

MeasureInput decode_measure_input(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int width = in.byte() % kMaxSide + 1;
  const int height = in.byte() % kMaxSide + 1;
  const std::uint8_t flags = in.byte();
  double params[4];
  for (double& p : params) {
    const std::uint8_t selector = in.byte();
    p = selector < 0x80 ? kParamTable[selector % kParamTable.size()] : in.real();
  }
  MeasureInput m;
  m.params = measure::CountParams{params[0], params[1], params[2], params[3]};
  m.explicit_axis = (flags & kExplicitAxis) != 0;
  if (m.explicit_axis) {
    m.axis.vec1.x = in.byte() % width;
    m.axis.vec1.y = in.byte() % height;
    m.axis.vec2.x = in.byte() % width;
    m.axis.vec2.y = in.byte() % height;
  }
  const cv::Size mask_size(width, height);
  const bool shapes = (flags & kShapes) != 0;
  m.closed = read_mask(in, mask_size, shapes);
  m.raw = (flags & kOwnRawMask) != 0 ? read_mask(in, mask_size, shapes) : m.closed.clone();
  m.views = (flags & kViews) != 0;
  if (m.views) {
    m.closed = as_view(m.closed);
    m.raw = as_view(m.raw);
  }
  return m;
}

std::vector<std::uint8_t> encode_seed(const SeedPlan& plan) {
  Writer out;
  out.byte(plan.width - 1);
  out.byte(plan.height - 1);
  out.byte(plan.flags);
  out.param(plan.params.dif_white_line);
  out.param(plan.params.standard_white_width);
  out.param(plan.params.width_ratio);
  out.param(plan.params.standard_white);
  if (plan.flags & kExplicitAxis) {
    out.byte(plan.axis.vec1.x);
    out.byte(plan.axis.vec1.y);
    out.byte(plan.axis.vec2.x);
    out.byte(plan.axis.vec2.y);
  }
  const cv::Size size(plan.width, plan.height);
  const bool shapes = (plan.flags & kShapes) != 0;
  write_mask(out, size, plan.closed, shapes);
  if (plan.flags & kOwnRawMask) write_mask(out, size, plan.raw, shapes);
  return out.take();
}

}  // namespace cw::fuzz
