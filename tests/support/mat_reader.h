// A small reader of MATLAB level-4 files for the tests, written apart from the mat writer: it
// reads each matrix as stored (little-endian header, name, column-major data).
#ifndef KSV_TEST_MAT_READER_H
#define KSV_TEST_MAT_READER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* One matrix of a level-4 file, as stored: little-endian header, name, column-major data. */
struct Matrix {
  int32_t type = 0, rows = 0, cols = 0, imag = 0;
  std::string name, data;

  int32_t int32(size_t i) const {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(data[4 * i + b]);
    return static_cast<int32_t>(v);
  }
  double real(size_t row, size_t col) const {
    uint64_t v = 0;
    const size_t i = col * static_cast<size_t>(rows) + row;
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(data[8 * i + b]);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  /* Column j of a text matrix without its padding. */
  std::string text(size_t j) const {
    const std::string raw = data.substr(j * static_cast<size_t>(rows), static_cast<size_t>(rows));
    return raw.substr(0, raw.find('\0'));
  }
};

int32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[at + b]);
  return static_cast<int32_t>(v);
}

/* Every matrix of the file; fails the test on anything that is not a whole matrix. */
std::vector<Matrix> readMat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  std::vector<Matrix> matrices;
  size_t at = 0;
  while (at < bytes.size()) {
    Matrix m;
    EXPECT_LE(at + 20, bytes.size());
    if (at + 20 > bytes.size()) break;
    m.type = le32(bytes, at);
    m.rows = le32(bytes, at + 4);
    m.cols = le32(bytes, at + 8);
    m.imag = le32(bytes, at + 12);
    const int32_t nameLength = le32(bytes, at + 16);
    at += 20;
    m.name = bytes.substr(at, static_cast<size_t>(nameLength));
    EXPECT_EQ(m.name.back(), '\0');
    m.name.pop_back();
    at += static_cast<size_t>(nameLength);
    const size_t element = m.type == 51 ? 1 : m.type == 20 ? 4 : m.type == 0 ? 8 : 0;
    EXPECT_NE(element, 0u) << "type " << m.type;
    const size_t size = element * static_cast<size_t>(m.rows) * static_cast<size_t>(m.cols);
    EXPECT_LE(at + size, bytes.size()) << m.name;
    m.data = bytes.substr(at, size);
    at += size;
    matrices.push_back(m);
  }
  return matrices;
}

std::vector<std::string> names(const std::vector<Matrix>& ms) {
  std::vector<std::string> out;
  for (const Matrix& m : ms) out.push_back(m.name);
  return out;
}

const std::vector<std::string> kMatrixNames = {"Aclass",   "name",   "description",
                                               "dataInfo", "data_1", "data_2"};

}  // namespace

#endif
