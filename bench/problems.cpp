// The benchmark's three problems: Robertson's kinetics as a DAE (dense, N = 3), the heat
// equation on a line (band), and a nonlinear diffusion with a nonlocal algebraic unknown that
// couples every point (dense).
#include <cmath>
#include <numbers>

#include "problem.h"

namespace ksv::bench {
namespace {

// Absolute tolerances are this far below the relative one on solutions of order one.
constexpr double kAtolScale = 1e-2;

std::vector<double> uniform_atol(int n, double rtol) {
  return std::vector<double>(static_cast<std::size_t>(n), kAtolScale * rtol);
}

class Robertson final : public Problem {
 public:
  std::string name() const override { return "robertson"; }
  int size() const override { return 3; }
  void start(std::vector<double>& y, std::vector<double>& yp) const override {
    y = {1.0, 0.0, 0.0};
    yp = {-kK1, kK1, 0.0};
  }
  // Twelve decades of time, to where the slow species has nearly vanished.
  std::vector<double> output_times() const override {
    std::vector<double> touts;
    for (int k = 0; k <= kDecades; ++k) touts.push_back(0.4 * std::pow(10.0, k));
    return touts;
  }
  // Fixed absolute tolerances, the intermediate species (below 4e-5) with a much smaller one.
  Tolerances tolerances(double rtol) const override { return {rtol, {1e-8, 1e-12, 1e-8}}; }
  void residual(double, const double* y, const double* yp, double* r) const override {
    r[0] = -kK1 * y[0] + kK3 * y[1] * y[2] - yp[0];
    r[1] = kK1 * y[0] - kK3 * y[1] * y[2] - kK2 * y[1] * y[1] - yp[1];
    r[2] = y[0] + y[1] + y[2] - 1.0;
  }
  void jacobian(double, const double* y, const double*, double cj,
                const MatrixView& pd) const override {
    pd(0, 0) = -kK1 - cj;
    pd(0, 1) = kK3 * y[2];
    pd(0, 2) = kK3 * y[1];
    pd(1, 0) = kK1;
    pd(1, 1) = -kK3 * y[2] - 2.0 * kK2 * y[1] - cj;
    pd(1, 2) = -kK3 * y[1];
    pd(2, 0) = pd(2, 1) = pd(2, 2) = 1.0;
  }

 private:
  static constexpr double kK1 = 0.04, kK2 = 3e7, kK3 = 1e4;
  static constexpr int kDecades = 11;
};

// u_t = u_xx on (0, 1) with zero boundary values, central differences on interior points.
// The first sine mode is an exact solution of the discrete system.
class HeatEquation final : public Problem {
 public:
  explicit HeatEquation(int points)
      : points_(points),
        dx_(1.0 / (points + 1)),
        c_(1.0 / (dx_ * dx_)),
        lambda_(-4.0 * c_ * std::pow(std::sin(std::numbers::pi * dx_ / 2), 2)) {}

  std::string name() const override { return "heat_band"; }
  int size() const override { return points_; }
  std::optional<int> bandwidth() const override { return 1; }
  void start(std::vector<double>& y, std::vector<double>& yp) const override {
    y = mode(0.0);
    yp.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = lambda_ * y[i];
  }
  std::vector<double> output_times() const override { return {0.1, 0.5, 1.0}; }
  Tolerances tolerances(double rtol) const override { return {rtol, uniform_atol(points_, rtol)}; }
  void residual(double, const double* u, const double* up, double* r) const override {
    for (int i = 0; i < points_; ++i) {
      const double left = i > 0 ? u[i - 1] : 0.0, right = i + 1 < points_ ? u[i + 1] : 0.0;
      r[i] = c_ * (left - 2.0 * u[i] + right) - up[i];
    }
  }
  void jacobian(double, const double*, const double*, double cj,
                const MatrixView& pd) const override {
    for (int i = 0; i < points_; ++i) {
      pd(i, i) = -2.0 * c_ - cj;
      if (i > 0) pd(i, i - 1) = c_;
      if (i + 1 < points_) pd(i, i + 1) = c_;
    }
  }
  std::optional<Trajectory> exact() const override {
    Trajectory exact;
    for (double t : output_times()) exact.push_back(mode(t));
    return exact;
  }

 private:
  std::vector<double> mode(double t) const {
    std::vector<double> u(static_cast<std::size_t>(points_));
    for (int i = 0; i < points_; ++i)
      u[i] = std::exp(lambda_ * t) * std::sin(std::numbers::pi * (i + 1) * dx_);
    return u;
  }

  int points_;
  double dx_, c_, lambda_;
};

// u_t = (D(u) u_x)_x - k u w on (0, 1), zero boundary values, D(u) = d0 + u^2, with the
// algebraic unknown w = integral of u. The first unknown is w: its row and column are full, and
// with k u < 1 its own row stays the first pivot, so factoring the iteration matrix fills it in
// completely, as a dense problem does.
class NonlinearDiffusion final : public Problem {
 public:
  explicit NonlinearDiffusion(int size)
      : size_(size), points_(size - 1), dx_(1.0 / size), c_(1.0 / (dx_ * dx_)) {}

  std::string name() const override { return "diffusion_dense"; }
  int size() const override { return size_; }
  void start(std::vector<double>& y, std::vector<double>& yp) const override {
    y.assign(static_cast<std::size_t>(size_), 0.0);
    double* u = y.data() + 1;
    for (int i = 0; i < points_; ++i) {
      const double x = (i + 1) * dx_;
      u[i] = 2.0 * std::sin(std::numbers::pi * x) + std::sin(2.0 * std::numbers::pi * x);
    }
    y[0] = integral(u);
    // Consistent derivatives: the differential rows solved for u', and w' = integral of u'.
    yp.assign(y.size(), 0.0);
    std::vector<double> r(y.size());
    residual(0.0, y.data(), yp.data(), r.data());
    for (int i = 1; i < size_; ++i) yp[i] = r[i];
    yp[0] = integral(yp.data() + 1);
  }
  std::vector<double> output_times() const override { return {0.02, 0.1, 0.3, 1.0}; }
  Tolerances tolerances(double rtol) const override { return {rtol, uniform_atol(size_, rtol)}; }
  void residual(double, const double* y, const double* yp, double* r) const override {
    const double w = y[0], *u = y + 1;
    r[0] = w - integral(u);
    for (int i = 0; i < points_; ++i) {
      const double left = at(u, i - 1), right = at(u, i + 1);
      const double flux_right = diffusivity(0.5 * (u[i] + right)) * (right - u[i]);
      const double flux_left = diffusivity(0.5 * (left + u[i])) * (u[i] - left);
      r[i + 1] = yp[i + 1] - c_ * (flux_right - flux_left) + kConsumption * u[i] * w;
    }
  }
  void jacobian(double, const double* y, const double*, double cj,
                const MatrixView& pd) const override {
    const double w = y[0], *u = y + 1;
    pd(0, 0) = 1.0;
    for (int j = 1; j < size_; ++j) pd(0, j) = -dx_;
    for (int i = 0; i < points_; ++i) {
      const double left = at(u, i - 1), right = at(u, i + 1);
      // Derivatives of the two face fluxes by their two neighbouring values.
      const double mr = 0.5 * (u[i] + right), ml = 0.5 * (left + u[i]);
      const double dr_ui = 0.5 * slope(mr) * (right - u[i]) - diffusivity(mr);
      const double dr_right = 0.5 * slope(mr) * (right - u[i]) + diffusivity(mr);
      const double dl_left = 0.5 * slope(ml) * (u[i] - left) - diffusivity(ml);
      const double dl_ui = 0.5 * slope(ml) * (u[i] - left) + diffusivity(ml);
      const int row = i + 1;
      pd(row, 0) = kConsumption * u[i];
      pd(row, row) = cj - c_ * (dr_ui - dl_ui) + kConsumption * w;
      if (i > 0) pd(row, row - 1) = c_ * dl_left;
      if (i + 1 < points_) pd(row, row + 1) = -c_ * dr_right;
    }
  }

 private:
  static constexpr double kBaseDiffusivity = 0.5, kConsumption = 0.25;

  static double diffusivity(double u) { return kBaseDiffusivity + u * u; }
  static double slope(double u) { return 2.0 * u; }
  double at(const double* u, int i) const { return i < 0 || i >= points_ ? 0.0 : u[i]; }
  double integral(const double* u) const {
    double sum = 0.0;
    for (int i = 0; i < points_; ++i) sum += u[i];
    return dx_ * sum;
  }

  int size_, points_;
  double dx_, c_;
};

}  // namespace

std::unique_ptr<Problem> robertson() { return std::make_unique<Robertson>(); }
std::unique_ptr<Problem> heat_equation(int points) {
  return std::make_unique<HeatEquation>(points);
}
std::unique_ptr<Problem> nonlinear_diffusion(int size) {
  return std::make_unique<NonlinearDiffusion>(size);
}

}  // namespace ksv::bench
