#include "progman/unified_diff.h"

#include <algorithm>

namespace pmw {

namespace {

enum class Op { Keep, Remove, Add };
struct Edit {
  Op op;
  size_t a, b;  // line in before / after
};

// The shortest edit script (Myers' greedy algorithm): O((N+M)·D), and a
// change to PROGMAN.INI touches few lines.
std::vector<Edit> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size()), max = n + m;
  std::vector<long> v(2 * max + 2, 0);
  std::vector<std::vector<long>> trace;
  for (long d = 0; d <= max; ++d) {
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
  return {};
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
