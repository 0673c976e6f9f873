// Swaybody's compiled frame and vector functions: the rotation matrix from two vectors, the
// orientation record, the scalar math wrappers, vector length and normalisation, and the
// resolve family with its time derivatives.
#include <cmath>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"

namespace {

using swaybody::arrayResult;
using swaybody::at;
using swaybody::checkedSqrt;
using swaybody::scalarResult;
using swaybody::vector3;

// Below this length nx gives no direction: the x axis of frame 1 is taken.
constexpr double kShortestDirection = 1e-10;
// Squared length of cross(ex, ny), and |ex1|, up to which the vectors count as parallel.
constexpr double kParallelLimit = 1e-6;

// Sums the squares as a1² + (a2² + a3²); (3, 4, 0) gives 25.
double squaredNorm(double a1, double a2, double a3) { return a1 * a1 + (a2 * a2 + a3 * a3); }

// Returns a newly allocated a × b.
real_array_t cross(const real_array_t& a, const real_array_t& b) {
  real_array_t c;
  cross_alloc_real_array(&a, &b, &c);
  return c;
}

// (T[i,1]*a1 + T[i,2]*a2) + T[i,3]*a3, or the same with T transposed.
real_array_t resolved(const real_array_t& T, const real_array_t& a, bool transposed) {
  // Row i is the sum of T[i,j]·a[j]. transposed swaps the indices, giving Tᵀa. For T with first
  // row (0,1,0) and a = (5,6,7), row 1 is 6 untransposed, and T[1,1]·5 + T[2,1]·6 + T[3,1]·7
  // transposed.
  return arrayResult({3}, [&] {
    const auto t = [&](int i, int j) { return transposed ? at(T, j, i) : at(T, i, j); };
    const auto row = [&](int i) {
      return (t(i, 1) * at(a, 1) + t(i, 2) * at(a, 2)) + t(i, 3) * at(a, 3);
    };
    return vector3(row(1), row(2), row(3));
  });
}

}  // namespace

extern "C" {

// Builds an orthonormal matrix with rows ex, ey and ez. ex is nx normalised, or (1,0,0) when |nx|
// < 1e-10. ny fixes the x-y plane unless ex × ny nearly vanishes. In that case ya is (0,1,0) if
// |ex1| > 1e-6, otherwise (1,0,0), which cannot be parallel to an ex lying close to the y-z plane.
// For example, nx = ny = (2,0,0) gives ex = (1,0,0), ya = (0,1,0) and ez = (0,0,1).
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy(real_array_t nx,
                                                                      real_array_t ny) {
  return {arrayResult({3, 3}, [&] {
    const double m = checkedSqrt(squaredNorm(at(nx, 1), at(nx, 2), at(nx, 3)));
    const real_array_t ex = m < kShortestDirection
                                ? vector3(1.0, 0.0, 0.0)
                                : vector3(at(nx, 1) / m, at(nx, 2) / m, at(nx, 3) / m);
    const real_array_t nz = cross(ex, ny);
    const real_array_t ya = squaredNorm(at(nz, 1), at(nz, 2), at(nz, 3)) > kParallelLimit ? ny
                            : std::fabs(at(ex, 1)) > kParallelLimit ? vector3(0.0, 1.0, 0.0)
                                                                    : vector3(1.0, 0.0, 0.0);
    const real_array_t za = cross(ex, ya);
    // The norm is taken afresh (and checked) for each element.
    const auto norm = [&] { return checkedSqrt(squaredNorm(at(za, 1), at(za, 2), at(za, 3))); };
    const double ez1 = at(za, 1) / norm();
    const double ez2 = at(za, 2) / norm();
    const double ez3 = at(za, 3) / norm();
    const real_array_t ez = vector3(ez1, ez2, ez3);
    // Taking ey as ez × ex keeps the set right-handed and orthogonal even when ny is not
    // orthogonal to ex.
    const real_array_t ey = cross(ez, ex);
    return swaybody::matrix3FromRows(ex, ey, ez);
  })};
}

// Packs T and w into the record as given.
Modelica_Mechanics_MultiBody_Frames_Orientation _Modelica_Mechanics_MultiBody_Frames_Orientation(
    real_array_t T, real_array_t w) {
  return {T, w};
}

modelica_real _Modelica_Math_sin(modelica_real u) {
  return scalarResult([&] { return std::sin(u); });
}

modelica_real _Modelica_Math_cos(modelica_real u) {
  return scalarResult([&] { return std::cos(u); });
}

modelica_real _Modelica_Math_atan2(modelica_real u1, modelica_real u2) {
  return scalarResult([&] { return std::atan2(u1, u2); });
}

// Passes v·v to checkSqrtArgument first, which records a model failure for a negative or NaN
// argument, then returns its square root.
modelica_real _Modelica_Math_Vectors_length(real_array_t v) {
  return scalarResult([&] {
    swaybody::checkSqrtArgument(mul_real_scalar_product(&v, &v));
    return std::sqrt(mul_real_scalar_product(&v, &v));
  });
}

// Divides by the length when it is at least eps, otherwise by eps, so a zero vector yields zeros
// rather than NaN. (3,4) gives (0.6,0.8). The result has as many elements as v's first dimension.
_Modelica_Math_Vectors_normalize_rettype _Modelica_Math_Vectors_normalize(real_array_t v,
                                                                          modelica_real eps) {
  return {arrayResult({size_of_dimension_base_array(v, 1)}, [&] {
    real_array_t q;
    if (_Modelica_Math_Vectors_length(v) >= eps) {
      div_alloc_real_array_scalar(&v, _Modelica_Math_Vectors_length(v), &q);
    } else {
      div_alloc_real_array_scalar(&v, eps, &q);
    }
    return q;
  })};
}

// resolve2 returns T·a and resolve1 returns Tᵀ·a, in both the Orientation and matrix forms.
_Modelica_Mechanics_MultiBody_Frames_resolve2_rettype _Modelica_Mechanics_MultiBody_Frames_resolve2(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a) {
  return {resolved(R.T, a, false)};
}

_Modelica_Mechanics_MultiBody_Frames_resolve1_rettype _Modelica_Mechanics_MultiBody_Frames_resolve1(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a) {
  return {resolved(R.T, a, true)};
}

_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2(real_array_t T,
                                                                     real_array_t a) {
  return {resolved(T, a, false)};
}

_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1(real_array_t T,
                                                                     real_array_t a) {
  return {resolved(T, a, true)};
}

// Returns T·da − w × (T·a), with w taken from the orientation record; each input is first copied
// into a fresh 3-vector.
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der_rettype
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a, real_array_t da) {
  return {arrayResult({3}, [&] {
    const real_array_t ofDa =
        _Modelica_Mechanics_MultiBody_Frames_resolve2(R, vector3(at(da, 1), at(da, 2), at(da, 3)))
            .targ1;
    const real_array_t w = vector3(at(R.w, 1), at(R.w, 2), at(R.w, 3));
    const real_array_t ofA =
        _Modelica_Mechanics_MultiBody_Frames_resolve2(R, vector3(at(a, 1), at(a, 2), at(a, 3)))
            .targ1;
    const real_array_t turn = cross(w, ofA);
    real_array_t d;
    sub_alloc_real_array(&ofDa, &turn, &d);
    return d;
  })};
}

// Returns Tᵀ·(w × a + da), with the cross product written out component by component.
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der_rettype
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a, real_array_t da) {
  return {arrayResult({3}, [&] {
    const real_array_t& w = R.w;
    const real_array_t b = vector3((at(w, 2) * at(a, 3) - at(w, 3) * at(a, 2)) + at(da, 1),
                                   (at(w, 3) * at(a, 1) - at(w, 1) * at(a, 3)) + at(da, 2),
                                   (at(w, 1) * at(a, 2) - at(w, 2) * at(a, 1)) + at(da, 3));
    return _Modelica_Mechanics_MultiBody_Frames_resolve1(R, b).targ1;
  })};
}

}  // extern "C"
