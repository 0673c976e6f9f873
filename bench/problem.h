// The DAE test problems that both integrators of the side-by-side benchmark solve: residual,
// iteration matrix, consistent start values and output times of each.
#ifndef KSV_BENCH_PROBLEM_H
#define KSV_BENCH_PROBLEM_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ksv::bench {

// One iteration matrix, dense column-major or in LINPACK band storage (the layout both
// integrators share: element (i, j) in row i - j + diag of column j, leading dimension ld).
struct MatrixView {
  double* data;
  std::int64_t ld;
  std::int64_t diag;  // row of the main diagonal in band storage; kDense for a full matrix

  static constexpr std::int64_t kDense = -1;

  double& operator()(std::int64_t i, std::int64_t j) const {
    return data[j * ld + (diag == kDense ? i : i - j + diag)];
  }
};

// The solution at every output time, one vector per time.
using Trajectory = std::vector<std::vector<double>>;

struct Tolerances {
  double rtol;
  std::vector<double> atol;  // one per equation
};

class Problem {
 public:
  virtual ~Problem() = default;

  virtual std::string name() const = 0;
  virtual int size() const = 0;
  // Lower and upper half-bandwidth of a banded problem; empty for a dense one.
  virtual std::optional<int> bandwidth() const { return std::nullopt; }
  virtual void start(std::vector<double>& y, std::vector<double>& yp) const = 0;
  virtual std::vector<double> output_times() const = 0;
  virtual Tolerances tolerances(double rtol) const = 0;

  // G(t, y, y') into r.
  virtual void residual(double t, const double* y, const double* yp, double* r) const = 0;
  // dG/dy + cj*dG/dy' into pd, which the caller has zeroed.
  virtual void jacobian(double t, const double* y, const double* yp, double cj,
                        const MatrixView& pd) const = 0;
  // The exact solution at the output times, when the problem has one.
  virtual std::optional<Trajectory> exact() const { return std::nullopt; }
};

std::unique_ptr<Problem> robertson();
std::unique_ptr<Problem> heat_equation(int points);
std::unique_ptr<Problem> nonlinear_diffusion(int size);

}  // namespace ksv::bench

#endif
