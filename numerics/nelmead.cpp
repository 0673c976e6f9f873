// MINIM: Nelder-Mead simplex minimization with a convergence test on the spread of the vertex
// values and an optional quadratic-surface fit about the minimum (information and covariance
// matrices).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran_format.h"
#include "minimizers.h"
#include "one_based.h"

namespace f77 = ksv::f77;

namespace {

// The reflected point is pbar + 1.0·(pbar − worst): the worst vertex mirrored through the centroid
// of the others, at the same distance from it.
constexpr double kReflection = 1.0;
// Contraction lands halfway between the worst vertex and pbar; with pbar = 0 and a worst
// coordinate of 2 it gives 1.
constexpr double kContraction = 0.5;
// Expansion doubles the reflected point's distance from pbar: pbar = 0 and pstar = 1 give pstst =
// 2.
constexpr double kExpansion = 2.0;
// The fit moves a vertex away from the minimum while its value is within SIMP of the
// minimum's; a flat objective would let it move for ever, so the moves are bounded.
constexpr int kMaxVertexDoublings = 64;

// The first progress line holds the count, the value and then at most five coordinates; any
// further coordinates follow five per line.
constexpr int kProgressValuesFirstLine = 5;
constexpr int kProgressValuesPerLine = 5;
// The first line's prefix is 1 + 4 (I4) + 2 + 12 (value) + 2 = 21 columns, so an indent of 21 puts
// continuation coordinates under the first line's.
constexpr int kProgressIndent = 21;
constexpr int kListValuesPerLine = 6;
// Columns per band of the printed triangle, so no line holds more than six 13-column values.
constexpr int kTriangleBand = 6;

// The caption line, then the values six to a line.
void write_list(const std::string& caption, const double* values, int count, int decimals) {
  f77::write_record(caption);
  for (int i = 0; i < count; i += kListValuesPerLine) {
    std::string line = " ";
    // Each line is one blank and then at most six values of 13 columns; a count that is not a
    // multiple of six leaves a short last line.
    for (int j = i; j < count && j < i + kListValuesPerLine; ++j) line += f77::G0(values[j], 13, decimals);
    f77::write_record(line);
  }
}

// The lower triangle in bands of six columns, each band followed by two empty lines.
void write_triangle(const std::vector<double>& packed, int order) {
  // Only m(i, j) with j <= i is read, the packed lower triangle in 1-based indices.
  const ksv::Sym1<const double> m(packed.data());
  // With order 8, the first band prints rows 1..8 over columns 1..min(i, 6), and the second prints
  // rows 7..8 over columns 7..i.
  for (int l = 1; l <= order; l += kTriangleBand) {
    for (int i = l; i <= order; ++i) {
      std::string line = " ";
      for (int j = l; j <= std::min(i, l + kTriangleBand - 1); ++j) line += f77::G0(m(i, j), 13, 5);
      f77::write_record(line);
    }
    f77::write_record("");
    f77::write_record("");
  }
}

class Minim {
 public:
  // N is read once from *NOP, while FUNC and IFAULT are bound by reference, so results land
  // directly in the caller's variables; the other scalars are copied.
  Minim(double* p, double* step, fortran_integer* nop, double* func, fortran_integer max,
        fortran_integer iprint, double stopcr, fortran_integer nloop, fortran_integer iquad,
        double simp, double* var, ksv_objective* functn, fortran_integer* ifault)
      : p_(p), step_(step), nop_(nop), n_(*nop), func_(*func), max_(max), iprint_(iprint),
        stopcr_(stopcr), nloop_(nloop), iquad_(iquad), simp_(simp), var_(var), functn_(functn),
        ifault_(*ifault) {}

  void run();

 private:
  // Vertex i of the simplex (1..NOP+1), coordinate j.
  double& g(int i, int j) { return ksv::Mat1<double>(g_.data(), n_ + 1)(i, j); }
  // A coordinate with a zero step is fixed: it gets no vertex of its own, take and the shrink
  // never change it, and every vertex keeps its start value there.
  bool active(int j) const { return step_[j - 1] != 0.0; }
  // Every call adds one to neval_, which drives the MAX test in run and the IPRINT cadence of the
  // reports.
  double evaluate(double* point);
  void report_if_due(const double* point, double value);
  void write_progress(double value, const double* point);
  void build_simplex();
  void simplex_step();
  void take(int vertex, const std::vector<double>& point);
  bool fit();
  void write_matrices();

  double* p_;
  double* step_;
  fortran_integer* nop_;
  int n_;
  double& func_;
  int max_;
  int iprint_;
  double stopcr_;
  int nloop_;
  int iquad_;
  double simp_;
  double* var_;
  ksv_objective* functn_;
  fortran_integer& ifault_;

  // Working storage, sized for NOP on every call.
  std::vector<double> g_, h_, pbar_, pstar_, pstst_, aval_, pmin_, temp_, bmat_, vc_;
  int nap_ = 0;
  int np1_ = 0;
  int neval_ = 0;
  int nmore_ = 0;
  int loop_ = 0;
  int irank_ = 0;
  double hmean_ = 0.0;
  double hstd_ = 0.0;
  double ymin_ = 0.0;
  double a0_ = 0.0;
};

double Minim::evaluate(double* point) {
  double value = 0.0;
  functn_(nop_, point, &value);
  ++neval_;
  return value;
}

void Minim::write_progress(double value, const double* point) {
  f77::write_record("");
  std::string line(1, ' ');
  line += f77::I(neval_, 4);
  line += "  ";
  line += f77::G0(value, 12, 5);
  line += "  ";
  // With five or fewer coordinates the first line holds them all and no continuation line is
  // written.
  const int first = std::min(n_, kProgressValuesFirstLine);
  for (int j = 0; j < first; ++j) line += f77::G0(point[j], 11, 4);
  f77::write_record(line);
  for (int i = first; i < n_; i += kProgressValuesPerLine) {
    line = std::string(kProgressIndent, ' ');
    for (int j = i; j < n_ && j < i + kProgressValuesPerLine; ++j) line += f77::G0(point[j], 11, 4);
    f77::write_record(line);
  }
}

// Within the search, every IPRINT-th evaluation is reported.
void Minim::report_if_due(const double* point, double value) {
  // With IPRINT 10, evaluations 10, 20, 30 and so on are printed; a zero or negative IPRINT prints
  // none here.
  if (iprint_ > 0 && neval_ % iprint_ == 0) write_progress(value, point);
}

// The start vertex P and one vertex a step away along each active coordinate.
void Minim::build_simplex() {
  for (int j = 1; j <= n_; ++j) g(1, j) = p_[j - 1];
  int vertex = 1;
  // Vertices 2 and up follow the active coordinates in order; steps (0.1, 0, 0.2) make vertex 2 P
  // + 0.1 on coordinate 1 and vertex 3 P + 0.2 on coordinate 3, so np1_ = 3.
  for (int j = 1; j <= n_; ++j) {
    if (!active(j)) continue;
    ++vertex;
    for (int k = 1; k <= n_; ++k) g(vertex, k) = p_[k - 1];
    g(vertex, j) += step_[j - 1];
  }
  // P doubles as the point passed to the objective, so after this loop it holds the last vertex,
  // not the start.
  for (int i = 1; i <= np1_; ++i) {
    for (int j = 1; j <= n_; ++j) p_[j - 1] = g(i, j);
    h_[i - 1] = evaluate(p_);
    // Unlike the search, each start vertex is printed whenever IPRINT is positive.
    if (iprint_ > 0) write_progress(h_[i - 1], p_);
  }
}

void Minim::take(int vertex, const std::vector<double>& point) {
  for (int j = 1; j <= n_; ++j) {
    // Fixed coordinates keep the value they already have in that vertex.
    if (active(j)) g(vertex, j) = point[j - 1];
  }
}

// One reflection, expansion, contraction or shrink of the simplex.
void Minim::simplex_step() {
  // loop_ counts steps since the last convergence test; run tests only once it reaches NLOOP.
  ++loop_;
  // imax is the worst and imin the best vertex; the strict comparisons keep the earlier vertex on
  // ties.
  int imax = 1, imin = 1;
  double hmax = h_[0], hmin = h_[0];
  for (int i = 2; i <= np1_; ++i) {
    if (h_[i - 1] > hmax) {
      imax = i;
      hmax = h_[i - 1];
    } else if (h_[i - 1] < hmin) {
      imin = i;
      hmin = h_[i - 1];
    }
  }
  // pbar is the centroid of the vertices other than the worst, and nap_ = np1_ − 1 is exactly
  // their count.
  for (int j = 1; j <= n_; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= np1_; ++i) {
      if (i != imax) sum += g(i, j);
    }
    pbar_[j - 1] = sum / nap_;
  }

  for (int j = 1; j <= n_; ++j) pstar_[j - 1] = kReflection * (pbar_[j - 1] - g(imax, j)) + pbar_[j - 1];
  const double hstar = evaluate(pstar_.data());
  report_if_due(pstar_.data(), hstar);

  // A reflected point better than the best vertex triggers an expansion; the expanded point
  // replaces the worst only if it too beats hmin, otherwise the reflected point does.
  if (hstar < hmin) {
    for (int j = 1; j <= n_; ++j) pstst_[j - 1] = kExpansion * (pstar_[j - 1] - pbar_[j - 1]) + pbar_[j - 1];
    const double hstst = evaluate(pstst_.data());
    report_if_due(pstst_.data(), hstst);
    if (hstst < hmin) {
      take(imax, pstst_);
      h_[imax - 1] = hstst;
    } else {
      take(imax, pstar_);
      h_[imax - 1] = hstar;
    }
    return;
  }
  // Otherwise the reflected point is accepted as soon as it beats any vertex besides the worst,
  // and the step ends without a contraction.
  for (int i = 1; i <= np1_; ++i) {
    if (i != imax && hstar < h_[i - 1]) {
      take(imax, pstar_);
      h_[imax - 1] = hstar;
      return;
    }
  }
  // The reflected point beats no other vertex; if it at least matches the worst it replaces it, so
  // the contraction below starts from the better of the two and is judged against its value.
  if (hstar <= hmax) {
    take(imax, pstar_);
    hmax = h_[imax - 1] = hstar;
  }
  // Contraction moves the current worst vertex halfway towards pbar.
  for (int j = 1; j <= n_; ++j) pstst_[j - 1] = kContraction * g(imax, j) + (1.0 - kContraction) * pbar_[j - 1];
  const double hstst = evaluate(pstst_.data());
  report_if_due(pstst_.data(), hstst);
  if (hstst > hmax) {
    // Contraction failed: shrink the whole simplex towards the best vertex.
    for (int i = 1; i <= np1_; ++i) {
      if (i == imin) continue;
      for (int j = 1; j <= n_; ++j) {
        // Fixed coordinates stay put, but the whole vertex is copied into P for the evaluation;
        // one shrink costs nap_ evaluations.
        if (active(j)) g(i, j) = (g(i, j) + g(imin, j)) * 0.5;
        p_[j - 1] = g(i, j);
      }
      h_[i - 1] = evaluate(p_);
      report_if_due(p_, h_[i - 1]);
    }
  } else {
    take(imax, pstst_);
    h_[imax - 1] = hstst;
  }
}

void Minim::run() {
  if (iprint_ > 0) {
    f77::write_record(" Progress Report every" + f77::I(iprint_, 4) + " function evaluations");
    f77::write_record(" EVAL.   FUNC.VALUE." + std::string(10, ' ') + "PARAMETER VALUES");
  }
  // Both input checks run, so NLOOP < 1 reports 4 even when NOP < 1 also holds; nothing is
  // evaluated when either fails.
  ifault_ = 0;
  if (n_ < 1) ifault_ = 3;
  if (nloop_ < 1) ifault_ = 4;
  if (ifault_ != 0) return;

  nap_ = 0;
  for (int j = 1; j <= n_; ++j) {
    if (active(j)) ++nap_;
  }
  // With every step zero there is nothing to search: FUNC gets the value at P, IFAULT stays 0 and
  // VAR is not written.
  if (nap_ == 0) {
    functn_(nop_, p_, &func_);
    return;
  }
  np1_ = nap_ + 1;
  const std::size_t n = static_cast<std::size_t>(n_);
  // g_ holds n+1 rows of n coordinates whatever nap_ is; bmat_ and vc_ are packed lower triangles
  // of order n.
  g_.assign((n + 1) * n, 0.0);
  h_.assign(n + 1, 0.0);
  pbar_.assign(n, 0.0);
  pstar_.assign(n, 0.0);
  pstst_.assign(n, 0.0);
  aval_.assign(n, 0.0);
  pmin_.assign(n, 0.0);
  temp_.assign(n, 0.0);
  bmat_.assign(n * (n + 1) / 2, 0.0);
  vc_.assign(n * (n + 1) / 2, 0.0);

  // iflag and savemn carry the two-passes-in-a-row test from one convergence test to the next.
  int iflag = 0;
  double savemn = 0.0;
  // Each pass rebuilds the simplex around P; after a failed fit, P is the last centroid and the
  // steps have been halved.
  for (;;) {
    build_simplex();
    for (;;) {
      simplex_step();
      // The spread is measured only every NLOOP steps.
      if (loop_ < nloop_) continue;
      hmean_ = 0.0;
      for (int i = 0; i < np1_; ++i) hmean_ += h_[i];
      hmean_ /= np1_;
      double sum = 0.0;
      for (int i = 0; i < np1_; ++i) sum += (h_[i] - hmean_) * (h_[i] - hmean_);
      // hstd_ is the RMS deviation of the vertex values about their mean: values 1, 2 and 3 give
      // mean 2 and sqrt(2/3) ≈ 0.816.
      hstd_ = std::sqrt(sum / np1_);
      // The search goes on while the spread exceeds STOPCR and the budget allows; a failing test
      // clears iflag, so a later pass must be confirmed afresh.
      if (hstd_ > stopcr_ && neval_ <= max_) {
        iflag = 0;
        loop_ = 0;
        continue;
      }

      // The centroid stands for the minimum.
      for (int j = 1; j <= n_; ++j) {
        // Fixed coordinates keep P's value, which every vertex shares.
        if (!active(j)) continue;
        double c = 0.0;
        for (int i = 1; i <= np1_; ++i) c += g(i, j);
        p_[j - 1] = c / np1_;
      }
      func_ = evaluate(p_);
      report_if_due(p_, func_);
      // More than MAX evaluations ends the search with IFAULT 1 and no fit; P and FUNC hold the
      // centroid and its value.
      if (neval_ > max_) {
        ifault_ = 1;
        if (iprint_ >= 0) {
          f77::write_record(" No. of function evaluations > " + f77::I(max_, 5));
          f77::write_record(" RMS of function values of last simplex =" + f77::G0(hstd_, 14, 6));
          write_list(" Centroid of last simplex =", p_, n_, 5);
          f77::write_record(" Function value at centroid =" + f77::G0(func_, 14, 6));
        }
        return;
      }
      if (iprint_ >= 0) {
        f77::write_record("");
        f77::write_record(" EVIDENCE OF CONVERGENCE");
        write_list(" Centroid of last simplex =", p_, n_, 5);
        f77::write_record(" Function value at centroid =" + f77::G0(func_, 14, 6));
      }
      // Two passing tests in a row whose means agree end the search.
      if (iflag == 0) {
        // The first passing test only records the mean and asks for NLOOP more steps.
        iflag = 1;
        savemn = hmean_;
        loop_ = 0;
        continue;
      }
      // A second pass whose mean has moved by STOPCR or more replaces the saved mean and asks for
      // yet another pass.
      if (std::fabs(savemn - hmean_) >= stopcr_) {
        savemn = hmean_;
        loop_ = 0;
        continue;
      }
      break;
    }

    if (iprint_ >= 0) {
      f77::write_record("");
      f77::write_record("");
      f77::write_record(" Minimum found after" + f77::I(neval_, 5) + " function evaluations");
      write_list(" Minimum at", p_, n_, 6);
      f77::write_record(" Function value at minimum =" + f77::G0(func_, 14, 6));
    }
    // IQUAD <= 0 skips the fit, leaving VAR unwritten.
    if (iquad_ <= 0) return;
    if (fit()) return;

    if (iprint_ >= 0) {
      f77::write_record("");
      f77::write_record(" MATRIX OF ESTIMATED SECOND DERIVATIVES NOT +VE DEFN.");
      f77::write_record(" MINIMUM PROBABLY NOT FOUND");
      f77::write_record("");
    }
    // IFAULT 2 overwrites whatever code syminv_ left there; it stays set when the budget is spent,
    // since the search then ends.
    ifault_ = 2;
    if (neval_ > max_) return;
    f77::write_record("");
    f77::write_record(std::string(10, ' ') + "Search restarting");
    f77::write_record("");
    // All steps halve, and zero steps stay zero, so the restarted simplex has the same active
    // coordinates.
    for (int j = 0; j < n_; ++j) step_[j] *= 0.5;
  }
}

// The quadratic surface through the vertices and the midpoints of the edges; false when its
// second-derivative matrix is not positive definite.
bool Minim::fit() {
  if (iprint_ >= 0) {
    f77::write_record("");
    f77::write_record(" Fitting quadratic surface about supposed minimum");
    f77::write_record("");
  }
  double hmin = func_;
  nmore_ = 0;

  // Vertices too close in value to the minimum move away from it, while they stay finite.
  std::vector<double> saved(static_cast<std::size_t>(n_));
  for (int i = 1; i <= np1_; ++i) {
    // Each move replaces the vertex by its mirror through the centroid P, doubling its distance:
    // with P = 0, a coordinate of 0.01 becomes 0.02, then 0.04, until the value differs from FUNC
    // by at least SIMP.
    for (int moves = 0; std::fabs(h_[i - 1] - func_) < simp_ && moves < kMaxVertexDoublings; ++moves) {
      bool finite = true;
      for (int j = 1; j <= n_; ++j) {
        // The old vertex is kept so that a non-finite value can be undone.
        saved[j - 1] = g(i, j);
        if (active(j)) {
          pstst_[j - 1] = 2.0 * g(i, j) - p_[j - 1];
          finite = finite && std::isfinite(pstst_[j - 1]);
        } else {
          pstst_[j - 1] = g(i, j);
        }
      }
      if (!finite) break;
      take(i, pstst_);
      const double value = evaluate(pstst_.data());
      // nmore_ counts the evaluations spent beyond the search, reported at the end.
      ++nmore_;
      if (!std::isfinite(value)) {
        take(i, saved);
        break;
      }
      h_[i - 1] = value;
      // hmin only decides which moved points are printed; a lower value replaces neither FUNC nor
      // P.
      if (value < hmin) {
        hmin = value;
        if (iprint_ >= 0) write_progress(hmin, pstst_.data());
      }
    }
  }

  const ksv::Sym1<double> bmat(bmat_.data());
  // aval_(i) is the value at the midpoint of vertex 1 and vertex i+1, one for each of the nap_
  // edges from vertex 1.
  for (int i = 1; i <= nap_; ++i) {
    for (int j = 1; j <= n_; ++j) pstar_[j - 1] = (g(1, j) + g(i + 1, j)) * 0.5;
    aval_[i - 1] = evaluate(pstar_.data());
    ++nmore_;
  }
  // a0_ is the value at vertex 1, the origin of the fit.
  a0_ = h_[0];
  for (int i = 2; i <= nap_; ++i) {
    for (int j = 1; j < i; ++j) {
      for (int k = 1; k <= n_; ++k) pstst_[k - 1] = (g(i + 1, k) + g(j + 1, k)) * 0.5;
      const double hstst = evaluate(pstst_.data());
      ++nmore_;
      // For a quadratic a0 + bᵀx + ½xᵀAx about vertex 1 with edges e_i, this is 2(¼e_iᵀAe_j) =
      // ½e_iᵀAe_j; rows and columns are numbered by edge, edge i ending at vertex i+1.
      bmat(i, j) = 2.0 * (hstst + a0_ - aval_[i - 1] - aval_[j - 1]);
    }
  }
  for (int i = 1; i <= nap_; ++i) {
    // The diagonal 2(h + a0 − 2·aval) is likewise ½e_iᵀAe_i, with h_[i] the value at vertex i+1.
    bmat(i, i) = 2.0 * (h_[i] + a0_ - 2.0 * aval_[i - 1]);
    // aval_ becomes ½bᵀe_i, so in edge coordinates y the surface is a0 + 2·avalᵀy + yᵀBy, whose
    // minimum lies at y = −B⁻¹aval.
    aval_[i - 1] = 2.0 * aval_[i - 1] - (h_[i] + 3.0 * a0_) * 0.5;
  }

  // Rows 1..nap of g become the edges from vertex 1.
  for (int j = 1; j <= n_; ++j) pmin_[j - 1] = g(1, j);
  // Vertex 1 must still be intact while the others subtract it, so the shift of the edges into
  // rows 1..nap comes afterwards.
  for (int i = 2; i <= np1_; ++i) {
    for (int j = 1; j <= n_; ++j) g(i, j) -= g(1, j);
  }
  for (int i = 1; i <= nap_; ++i) {
    for (int j = 1; j <= n_; ++j) g(i, j) = g(i + 1, j);
  }

  fortran_integer order = nap_;
  fortran_integer nullty = 0;
  double rmax = 0.0;
  // bmat_ is both input and output; its contents are used below as B⁻¹, and a nonzero IFAULT from
  // the call makes the fit fail.
  syminv_(bmat_.data(), &order, bmat_.data(), temp_.data(), &nullty, &ifault_, &rmax);
  if (ifault_ != 0) return false;

  // The rank printed by write_matrices is nap_ less the nullity reported by syminv_.
  irank_ = nap_ - nullty;
  // h_ is free again and now holds B⁻¹·aval.
  for (int i = 1; i <= nap_; ++i) {
    h_[i - 1] = 0.0;
    for (int j = 1; j <= nap_; ++j) h_[i - 1] += bmat(i, j) * aval_[j - 1];
  }
  ymin_ = 0.0;
  for (int i = 1; i <= nap_; ++i) ymin_ += h_[i - 1] * aval_[i - 1];
  // The surface's minimum value is a0 − avalᵀB⁻¹aval.
  ymin_ = a0_ - ymin_;
  for (int j = 1; j <= n_; ++j) {
    double shift = 0.0;
    for (int i = 1; i <= nap_; ++i) shift += h_[i - 1] * g(i, j);
    // pmin_ steps from vertex 1 by −Σ h_i·e_i, the point y = −B⁻¹aval.
    pmin_[j - 1] -= shift;
  }
  if (iprint_ >= 0) {
    write_list(" Minimum of quadratic surface =" + f77::G0(ymin_, 14, 6) + " at", pmin_.data(), n_, 5);
    f77::write_record(" IF THIS DIFFERS BY MUCH FROM THE MINIMUM ESTIMATED FROM THE MINIMIZATION,");
    f77::write_record(" THE MINIMUM MAY BE FALSE &/OR THE INFORMATION MATRIX MAY BE INACCURATE");
    f77::write_record("");
  }

  // Covariance: the inverse of the information matrix in the original coordinates.
  const ksv::Sym1<double> vc(vc_.data());
  // vc = ½EᵀB⁻¹E with the edges as rows of E; when every coordinate is active, B = ½EAEᵀ makes
  // this A⁻¹, and fixed coordinates get zero rows and columns.
  for (int i = 1; i <= n_; ++i) {
    for (int k = 1; k <= nap_; ++k) {
      h_[k - 1] = 0.0;
      for (int l = 1; l <= nap_; ++l) h_[k - 1] += bmat(k, l) * g(l, i) * 0.5;
    }
    for (int j = i; j <= n_; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= nap_; ++k) sum += h_[k - 1] * g(k, j);
      vc(j, i) = sum;
    }
  }
  for (int i = 1; i <= n_; ++i) var_[i - 1] = vc(i, i);
  if (iprint_ >= 0) write_matrices();
  return true;
}

void Minim::write_matrices() {
  f77::write_record(" Rank of information matrix =" + f77::I(irank_, 3));
  f77::write_record(" Inverse of information matrix:-");
  write_triangle(vc_, n_);
  f77::write_record("");
  f77::write_record(" If the function minimized was -LOG(LIKELIHOOD),");
  f77::write_record(" this is the covariance matrix of the parameters.");
  f77::write_record(" If the function was a sum of squares of residuals,");
  f77::write_record(" this matrix must be multiplied by twice the estimated residual variance");
  f77::write_record(" to obtain the covariance matrix.");
  f77::write_record("");

  fortran_integer order = nap_;
  fortran_integer nullty = 0;
  double rmax = 0.0;
  // The result in bmat_ is what gets printed as the information matrix.
  syminv_(vc_.data(), &order, bmat_.data(), temp_.data(), &nullty, &ifault_, &rmax);
  f77::write_record(" INFORMATION MATRIX:-");
  f77::write_record("");
  write_triangle(bmat_, n_);

  const ksv::Sym1<double> vc(vc_.data());
  for (int i = 1; i <= n_; ++i) {
    // Each diagonal becomes 1/sd, or 0 for a non-positive variance; row i is scaled with diagonals
    // j < i already converted, so the order matters. Variances 4 and 9 with covariance 3 give
    // 3·(1/2)·(1/3) = 0.5.
    vc(i, i) = vc(i, i) > 0.0 ? 1.0 / std::sqrt(vc(i, i)) : 0.0;
    for (int j = 1; j < i; ++j) vc(i, j) *= vc(i, i) * vc(j, j);
  }
  f77::write_record("");
  f77::write_record("");
  f77::write_record(" CORRELATION MATRIX:-");
  for (int i = 1; i <= n_; ++i) {
    // Diagonals left at zero mark coordinates without a positive variance.
    if (vc(i, i) != 0.0) vc(i, i) = 1.0;
  }
  write_triangle(vc_, n_);
  f77::write_record("");
  f77::write_record(" A further" + f77::I(nmore_, 4) + " function evaluations have been used");
  f77::write_record("");
}

}  // namespace

// Every argument comes by address; the return is always 0, and the results come back through P,
// FUNC, VAR, IFAULT and, after restarts, STEP.
extern "C" int nelmead_(double* p, double* step, fortran_integer* nop, double* func,
                        fortran_integer* max, fortran_integer* iprint, double* stopcr,
                        fortran_integer* nloop, fortran_integer* iquad, double* simp, double* var,
                        ksv_objective* functn, fortran_integer* ifault) {
  Minim(p, step, nop, func, *max, *iprint, *stopcr, *nloop, *iquad, *simp, var, functn, ifault).run();
  return 0;
}
