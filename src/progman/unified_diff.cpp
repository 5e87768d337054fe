#include "progman/unified_diff.h"

#include <algorithm>
#include <optional>

namespace pmw {

namespace {

enum class Op { Keep, Remove, Add };
struct Edit {
  Op op;
  size_t a, b;  // line in before / after
};

// The greedy search keeps one row of 2·(N+M) numbers an edit; past this
// many numbers (2 MB) the edits are found in linear space instead.
constexpr size_t kGreedyBudget = size_t{1} << 18;

// The shortest edit script (Myers' greedy algorithm): O((N+M)·D) time, and
// a change to PROGMAN.INI touches few lines. Nothing when it would need
// more than kGreedyBudget numbers of memory.
std::optional<std::vector<Edit>> greedyScript(const std::vector<std::string>& a,
                                              const std::vector<std::string>& b) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size()), max = n + m;
  std::vector<long> v(2 * max + 2, 0);
  std::vector<std::vector<long>> trace;
  for (long d = 0; d <= max; ++d) {
    if ((trace.size() + 1) * v.size() > kGreedyBudget) return std::nullopt;
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[k - 1 + max] < v[k + 1 + max])) ? v[k + 1 + max]
                                                                        : v[k - 1 + max] + 1;
      long y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[k + max] = x;
      if (x >= n && y >= m) {
        std::vector<Edit> edits;
        for (long dd = d; dd > 0; --dd) {
          const std::vector<long>& pv = trace[dd];
          long kk = x - y;
          long prevK = (kk == -dd || (kk != dd && pv[kk - 1 + max] < pv[kk + 1 + max])) ? kk + 1 : kk - 1;
          long prevX = pv[prevK + max], prevY = prevX - prevK;
          while (x > prevX && y > prevY) edits.push_back({Op::Keep, size_t(--x), size_t(--y)});
          if (x == prevX) edits.push_back({Op::Add, size_t(x), size_t(--y)});
          else edits.push_back({Op::Remove, size_t(--x), size_t(y)});
        }
        while (x > 0 && y > 0) edits.push_back({Op::Keep, size_t(--x), size_t(--y)});
        std::reverse(edits.begin(), edits.end());
        return edits;
      }
    }
  }
  return std::vector<Edit>{};
}

// The same shortest script for large changes (thousands of group lines
// moved), in O(N+M) space: Myers' middle snake, divided and conquered.
class LinearScript {
 public:
  LinearScript(const std::vector<std::string>& a, const std::vector<std::string>& b) : a_(a), b_(b) {
    const size_t size = 2 * (a.size() + b.size()) + 4;
    forward_.resize(size);
    backward_.resize(size);
  }
  std::vector<Edit> run() {
    solve(0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size()));
    // In each run of changes the removed lines come first, as diff -u
    // prints them.
    for (auto at = edits_.begin(); at != edits_.end();) {
      auto end = std::find_if(at, edits_.end(), [](const Edit& e) { return e.op == Op::Keep; });
      std::stable_partition(at, end, [](const Edit& e) { return e.op == Op::Remove; });
      at = end == edits_.end() ? end : end + 1;
    }
    return std::move(edits_);
  }

 private:
  void solve(long a0, long a1, long b0, long b1) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) edits_.push_back({Op::Keep, size_t(a0++), size_t(b0++)});
    long tail = 0;
    while (a1 - tail > a0 && b1 - tail > b0 && a_[a1 - 1 - tail] == b_[b1 - 1 - tail]) ++tail;
    const long ae = a1 - tail, be = b1 - tail;
    if (a0 == ae) {
      for (long y = b0; y < be; ++y) edits_.push_back({Op::Add, size_t(a0), size_t(y)});
    } else if (b0 == be) {
      for (long x = a0; x < ae; ++x) edits_.push_back({Op::Remove, size_t(x), size_t(b0)});
    } else {
      long x, y, u, v;
      middleSnake(a0, ae, b0, be, &x, &y, &u, &v);
      solve(a0, x, b0, y);
      for (long i = x, j = y; i < u; ++i, ++j) edits_.push_back({Op::Keep, size_t(i), size_t(j)});
      solve(u, ae, v, be);
    }
    for (long i = 0; i < tail; ++i) edits_.push_back({Op::Keep, size_t(ae + i), size_t(be + i)});
  }

  // The snake (x, y) to (u, v) in the middle of a shortest path through
  // a0..a1 by b0..b1, whose first and last lines differ.
  void middleSnake(long a0, long a1, long b0, long b1, long* x0, long* y0, long* u0, long* v0) {
    const long n = a1 - a0, m = b1 - b0, delta = n - m, off = n + m + 1;
    const bool odd = delta % 2 != 0;
    forward_[1 + off] = 0;
    backward_[1 + off] = 0;
    for (long d = 0; d <= (n + m + 1) / 2; ++d) {
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && forward_[k - 1 + off] < forward_[k + 1 + off])) ? forward_[k + 1 + off]
                                                                                       : forward_[k - 1 + off] + 1;
        long y = x - k;
        const long xs = x, ys = y;
        while (x < n && y < m && a_[a0 + x] == b_[b0 + y]) ++x, ++y;
        forward_[k + off] = x;
        if (odd && delta - k >= -(d - 1) && delta - k <= d - 1 && x + backward_[delta - k + off] >= n) {
          *x0 = a0 + xs, *y0 = b0 + ys, *u0 = a0 + x, *v0 = b0 + y;
          return;
        }
      }
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && backward_[k - 1 + off] < backward_[k + 1 + off])) ? backward_[k + 1 + off]
                                                                                         : backward_[k - 1 + off] + 1;
        long y = x - k;
        const long xs = x, ys = y;
        while (x < n && y < m && a_[a1 - 1 - x] == b_[b1 - 1 - y]) ++x, ++y;
        backward_[k + off] = x;
        if (!odd && delta - k >= -d && delta - k <= d && x + forward_[delta - k + off] >= n) {
          *x0 = a1 - x, *y0 = b1 - y, *u0 = a1 - xs, *v0 = b1 - ys;
          return;
        }
      }
    }
  }

  const std::vector<std::string>& a_;
  const std::vector<std::string>& b_;
  std::vector<long> forward_, backward_;
  std::vector<Edit> edits_;
};

std::vector<Edit> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (std::optional<std::vector<Edit>> edits = greedyScript(a, b)) return std::move(*edits);
  return LinearScript(a, b).run();
}

std::string range(size_t start, size_t count) {
  // Lines count from 1; an empty range names the line before it.
  std::string s = std::to_string(count == 0 ? start : start + 1);
  if (count != 1) s += "," + std::to_string(count);
  return s;
}

}  // namespace

std::string UnifiedDiff(const std::vector<std::string>& before, const std::vector<std::string>& after,
                        const std::string& beforeName, const std::string& afterName, size_t context) {
  std::vector<Edit> edits = editScript(before, after);
  std::string out;
  size_t i = 0;
  while (i < edits.size()) {
    while (i < edits.size() && edits[i].op == Op::Keep) ++i;
    if (i == edits.size()) break;
    // A hunk: the changes from here, joined while fewer than 2·context
    // kept lines lie between them, with context lines around.
    size_t first = i >= context ? i - context : 0;
    size_t last = i;
    for (size_t j = i, kept = 0; j < edits.size(); ++j) {
      if (edits[j].op == Op::Keep) {
        if (++kept > 2 * context) break;
      } else {
        kept = 0;
        last = j;
      }
    }
    size_t end = std::min(edits.size(), last + 1 + context);
    size_t aStart = edits[first].a, bStart = edits[first].b, aCount = 0, bCount = 0;
    std::string body;
    for (size_t j = first; j < end; ++j) {
      const Edit& e = edits[j];
      if (e.op != Op::Add) ++aCount;
      if (e.op != Op::Remove) ++bCount;
      body += e.op == Op::Keep ? " " + before[e.a] : e.op == Op::Remove ? "-" + before[e.a] : "+" + after[e.b];
      body += "\n";
    }
    if (out.empty()) out = "--- " + beforeName + "\n+++ " + afterName + "\n";
    out += "@@ -" + range(aStart, aCount) + " +" + range(bStart, bCount) + " @@\n" + body;
    i = end;
  }
  return out;
}

}  // namespace pmw
