// 1-based views over the caller's arrays, so that the numerical routines read with the indices
// of their published algorithms while callers keep plain C arrays. Matrices are stored by
// columns with a leading dimension; symmetric ones may be packed.
#ifndef KSV_ONE_BASED_H
#define KSV_ONE_BASED_H

#include <cstddef>

namespace ksv {

template <class T>
class Vec1 {
 public:
  explicit Vec1(T* first) : p_(first) {}
  T& operator()(std::ptrdiff_t i) const { return p_[i - 1]; }
  // Address of element i, for passing a tail of the vector on.
  T* at(std::ptrdiff_t i) const { return p_ + (i - 1); }

 private:
  T* p_;
};

template <class T>
class Mat1 {
 public:
  Mat1(T* first, std::ptrdiff_t ld) : p_(first), ld_(ld) {}
  T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const { return p_[(i - 1) + (j - 1) * ld_]; }
  T* at(std::ptrdiff_t i, std::ptrdiff_t j) const { return &(*this)(i, j); }

 private:
  T* p_;
  std::ptrdiff_t ld_;
};

// Symmetric matrix packed row by row as its lower triangle: (i, j) and (j, i) are one element.
template <class T>
class Sym1 {
 public:
  explicit Sym1(T* first) : p_(first) {}
  T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const {
    return i >= j ? p_[i * (i - 1) / 2 + j - 1] : p_[j * (j - 1) / 2 + i - 1];
  }

 private:
  T* p_;
};

}  // namespace ksv

#endif
