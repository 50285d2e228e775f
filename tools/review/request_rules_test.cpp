#include "tools/review/request_rules.h"

#include <gtest/gtest.h>

namespace cw::review {
namespace {

TEST(PathSegments, PlainPathsAreSplitAndDecoded) {
  using V = std::vector<std::string>;
  EXPECT_EQ(path_segments("/"), V{});
  EXPECT_EQ(path_segments("/index.html?x=1"), V{"index.html"});
  EXPECT_EQ(path_segments("/thumbs/img_PCA/a%20b.jpg"), (V{"thumbs", "img_PCA", "a b.jpg"}));
  EXPECT_EQ(path_segments("/img_detected(after)/r.jpg"), (V{"img_detected(after)", "r.jpg"}));
}

TEST(PathSegments, PathsThatLeaveTheFoldersAreNone) {
  for (const char* target :
       {"", "index.html", "http://127.0.0.1:8642/", "/..", "/../input/config.json",
        "/photos/..%2F..%2Finput", "/photos/a%2Fb.jpg", "/photos/%2e%2e", "/photos/a%5Cb",
        "/photos/a%00.jpg", "//etc/passwd", "/thumbs//a.jpg", "/photos/%zz", "/photos/a%2"}) {
    EXPECT_FALSE(path_segments(target).has_value()) << target;
  }
}

TEST(RequestHeaders, HostAndOriginMustBeTheServersOwn) {
  EXPECT_TRUE(host_is_own("127.0.0.1:8642", 8642));
  for (const char* host : {"", "127.0.0.1", "localhost:8642", "rebinding.invalid:8642",
                           "127.0.0.1:8643", "127.0.0.1:8642.evil"}) {
    EXPECT_FALSE(host_is_own(host, 8642)) << host;
  }
  EXPECT_TRUE(origin_may_save(std::nullopt, 8642));
  EXPECT_TRUE(origin_may_save(std::string("http://127.0.0.1:8642"), 8642));
  EXPECT_FALSE(origin_may_save(std::string("http://127.0.0.1:9999"), 8642));
  EXPECT_FALSE(origin_may_save(std::string("null"), 8642));
  EXPECT_FALSE(origin_may_save(std::string("http://localhost:8642"), 8642));
}

TEST(CheckRequest, AWholeEntryAndAClearingOneAreRead) {
  const CheckRequestReading full = parse_check_request(
      R"({"name":"a","verdict":"no crossing","stripes":7,"wear_class":4,"note":"faded"})", 4);
  ASSERT_TRUE(full.request) << full.problem;
  EXPECT_EQ(full.request->verdict, tools::Verdict::kNoCrossing);
  EXPECT_EQ(full.request->stripes, 7);
  EXPECT_EQ(full.request->wear_class, 4);
  EXPECT_EQ(full.request->note, "faded");
  const CheckRequestReading bare = parse_check_request(
      R"({"name":"a","verdict":"sound","stripes":null,"wear_class":null,"note":null})", 4);
  ASSERT_TRUE(bare.request) << bare.problem;
  EXPECT_FALSE(bare.request->stripes);
  const CheckRequestReading clear = parse_check_request(R"({"name":"a","verdict":null})", 4);
  ASSERT_TRUE(clear.request) << clear.problem;
  EXPECT_FALSE(clear.request->verdict);
}

TEST(CheckRequest, BadBodiesSayWhy) {
  const std::string long_note(501, 'x');
  const struct {
    std::string body;
    const char* reason;
  } cases[] = {
      {"not json", "not JSON"},
      {"[1]", "not a JSON object"},
      {R"({"verdict":"sound"})", "\"name\""},
      {R"({"name":"a"})", "\"verdict\" is missing"},
      {R"({"name":"a","verdict":"worn"})", "unknown verdict"},
      {R"({"name":"a","verdict":"sound","stripes":100})", "from 0 to 99"},
      {R"({"name":"a","verdict":"sound","stripes":-1})", "from 0 to 99"},
      {R"({"name":"a","verdict":"sound","stripes":3.5})", "whole number"},
      {R"({"name":"a","verdict":"sound","stripes":"3"})", "whole number"},
      {R"({"name":"a","verdict":"sound","stripes":99999999999999999999})", "from 0 to 99"},
      {R"({"name":"a","verdict":"sound","wear_class":5})", "unknown class"},
      {R"({"name":"a","verdict":"sound","wear_class":0})", "unknown class"},
      {R"({"name":"a","verdict":"sound","note":")" + long_note + "\"}", "more than 500"},
      {R"({"name":"a","verdict":"sound","note":"two\nlines"})", "one line"},
      {R"({"name":"a","verdict":"sound","extra":1})", "unknown field"},
      {R"({"name":"a","verdict":null,"stripes":3})", "without a verdict"},
  };
  for (const auto& c : cases) {
    const CheckRequestReading r = parse_check_request(c.body, 4);
    EXPECT_FALSE(r.request) << c.body;
    EXPECT_NE(r.problem.find(c.reason), std::string::npos) << c.body << ": " << r.problem;
  }
  // 500 characters are allowed, counted as characters, not bytes.
  std::string note;
  for (int i = 0; i < 500; ++i) note += "\xE6\x91\xA9";
  EXPECT_TRUE(
      parse_check_request(R"({"name":"a","verdict":"sound","note":")" + note + "\"}", 4).request);
}

TEST(ContentType, ByExtension) {
  EXPECT_EQ(content_type_of("a.JPG"), "image/jpeg");
  EXPECT_EQ(content_type_of("results.csv"), "text/csv; charset=utf-8");
  EXPECT_EQ(content_type_of("x.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace cw::review
