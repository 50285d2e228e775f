// development experiment, not part of the project
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include "tools/calibrate/generated_survey.h"
#include "tools/calibrate/search.h"
#include "tools/calibrate/choice.h"

namespace cw::calibrate {
namespace {
using testing::generated_survey;
unsigned TH = 6;
template <typename Fn> void par(std::size_t n, Fn fn) {
  std::atomic<std::size_t> next{0};
  auto work = [&] { for (std::size_t i = next++; i < n; i = next++) fn(i); };
  std::vector<std::thread> th; for (unsigned t = 1; t < TH; ++t) th.emplace_back(work);
  work(); for (auto& t : th) t.join();
}
std::vector<PreparedPhoto> prep(const std::vector<NamedImage>& ps, const std::vector<NamedImage>& t) {
  std::vector<PreparedPhoto> out(ps.size());
  par(ps.size(), [&](std::size_t i) { out[i] = prepare_photo(ps[i], t); });
  return out;
}
Tally tally_on(const std::vector<PreparedPhoto>& p, const std::vector<Label>& l, const Candidate& c) {
  std::vector<Measurement> ms(p.size());
  par(p.size(), [&](std::size_t i) { ms[i] = measure_prepared(p[i], c); });
  Tally t; for (std::size_t i = 0; i < p.size(); ++i) t.add(l[i], ms[i]);
  return t;
}
Candidate cand(double g, int n, double s, double d, double ssw, double wr, double sw) {
  Candidate c; c.gamma = g; c.num_morpho_iter = n; c.s_thresh = s; c.dif_white_line = d;
  c.standard_white_width = ssw; c.width_ratio = wr; c.standard_white = sw; return c;
}
int env(const char* n, int d) { return std::getenv(n) ? std::atoi(std::getenv(n)) : d; }
TEST(Dev, Run) {
  const int w = env("EW", 320), h = w * 3 / 4;
  const int s0 = env("S0", 101), ns = env("NS", 24), nl = env("NL", 12), nu = env("NU", 80);
  const bool full = env("FULL", 0);
  const bool detuned = env("DET", 0);
  const bool randlab = env("RAND", 0);
  const Candidate start = detuned ? cand(0.7, 3, 255, 0.4, 0.7, 0.8, 0.7) : cand(1.5, 2, 80, 0.2, 0.5, 0.6, 0.5);
  const int nmodes = 1;
  int sum[2][6] = {};
  double wsum[2][2] = {};
  for (int seed = s0; seed < s0 + ns; ++seed) {
    const auto gs = generated_survey(seed, nl, nu, cv::Size(w, h), TH);
    auto labels = gs.labelled.labels;
    if (randlab) labels = testing::shuffled_labels(labels, seed * 7 + 1);
    const Survey sv(labels, prep(gs.labelled.photos, gs.templates), fold_count(nl));
    const auto up = prep(gs.unlabelled.photos, gs.templates);
    const Tally hc = tally_on(up, gs.unlabelled.labels, start);
    for (int m = 0; m < nmodes; ++m) {
      auto t0 = std::chrono::steady_clock::now();
      const SearchResult r = search(sv, start, full ? GridSize::kFull : GridSize::kSmall, TH, 10, {});
      double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const Tally hs = tally_on(up, gs.unlabelled.labels, r.searched.candidate);
      const Tally hr = r.recommendation.change() ? hs : hc;
      int* S = sum[m];
      S[0] += r.current.tally.agree; S[1] += r.searched.tally.agree; S[2] += r.cross_validated->agree;
      S[3] += hc.agree; S[4] += hs.agree; S[5] += hr.agree;
      wsum[m][0] += mean_wear_diff(hs); wsum[m][1] += mean_wear_diff(hc);
      std::printf("seed %3d mode %d | cur %2d fit %2d cv %2d | held cur %2d searched %2d final %2d %s %s | cv-held %+.1f | %.1fs\n",
        seed, m, r.current.tally.agree, r.searched.tally.agree, r.cross_validated->agree, hc.agree, hs.agree, hr.agree,
        r.recommendation.change() ? "CHANGE" : "keep  ", hr.agree < hc.agree ? "WORSE" : "     ",
        r.cross_validated->agree - hs.agree * double(nl) / nu, secs);
      std::fflush(stdout);
    }
  }
  for (int m = 0; m < nmodes; ++m)
    std::printf("mode %d sums: cur %d fit %d cv %d | held cur %d searched %d final %d | wear held searched %.2f cur %.2f\n", m,
      sum[m][0], sum[m][1], sum[m][2], sum[m][3], sum[m][4], sum[m][5], wsum[m][0] / ns, wsum[m][1] / ns);
}
}
}
