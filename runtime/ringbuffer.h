// A growable circular queue: appends at the back, drops from the front without copying, and
// doubles its storage when full while every element keeps its logical index.
#ifndef RINGBUFFER_H
#define RINGBUFFER_H

#include "ksv_check.h"

#include <memory>

template <class T>
class ringbuffer {
 public:
  static constexpr int initial_size = 1024;

  explicit ringbuffer(int size = initial_size)
      : buffer(new T[size]()), first_element(0), num_element(0), buffer_size(size) {
    KSV_CHECK(size > 0, "ringbuffer");
  }

  int length() const { return num_element; }

  // Logical index 0 is the oldest element.
  T& operator[](int nIndex) {
    KSV_CHECK_TEXT(nIndex >= 0, "nIndex >= 0", "ringbuffer");
    KSV_CHECK_TEXT(nIndex < num_element, "nIndex < num_element", "ringbuffer");
    return buffer[(first_element + nIndex) % buffer_size];
  }

  void append(const T& value) {
    if (num_element >= buffer_size) grow();
    buffer[(first_element + num_element) % buffer_size] = value;
    ++num_element;
  }

  // Drops the n oldest elements.
  void dequeue_n_first(int n) {
    KSV_CHECK_TEXT(n >= 0, "n >= 0", "ringbuffer");
    KSV_CHECK_TEXT(n <= num_element, "n <= num_element", "ringbuffer");
    first_element = (first_element + n) % buffer_size;
    num_element -= n;
  }

  // Drops the n newest elements.
  void dequeue_n_last(int n) {
    KSV_CHECK_TEXT(n >= 0, "n >= 0", "ringbuffer");
    KSV_CHECK_TEXT(n <= num_element, "n <= num_element", "ringbuffer");
    num_element -= n;
  }

  int first() const { return first_element; }
  int capacity() const { return buffer_size; }

 private:
  // Copies the elements in logical order to the start of storage twice as large.
  void grow() {
    KSV_CHECK_TEXT(buffer_size <= (1 << 29), "buffer_size <= 2^29", "ringbuffer");
    std::unique_ptr<T[]> bigger(new T[2 * buffer_size]());
    for (int k = 0; k < num_element; ++k) bigger[k] = buffer[(first_element + k) % buffer_size];
    buffer = std::move(bigger);
    first_element = 0;
    buffer_size *= 2;
  }

  std::unique_ptr<T[]> buffer;
  int first_element;
  int num_element;
  int buffer_size;
};

#endif
