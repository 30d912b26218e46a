// Writes MATLAB v7.3 files with matio for the convert2m tests.
//   make_mat73 FILE main|edges|groups|cell|complex|badname|badfield
#include <matio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The second argument picks one set of variables; main builds each from local arrays through var,
// or straight through matio, hands it to put, and closes the file at the end. put writes through
// the global g_mat, so the file must be open before the first call. Arrays are laid out column by
// column, as MATLAB stores them. A failed open or write, a wrong argument count and an unknown set
// name all give status 2.
mat_t *g_mat;

// Takes ownership of v: Mat_VarFree also releases a structure's fields and a cell's elements, so
// callers must not use or free v or its parts afterwards. A null v, as from a failed creation,
// ends the program like a failed write.
void put(matvar_t *v) {
  if (!v || Mat_VarWrite(g_mat, v, MAT_COMPRESSION_NONE) != 0) {
    std::fprintf(stderr, "cannot write variable\n");
    std::exit(2);
  }
  Mat_VarFree(v);
}

// Without MAT_F_DONT_COPY_DATA in opt, matio copies the data, so callers may pass stack arrays.
// The const_cast only satisfies the C signature.
matvar_t *var(const char *name, matio_classes cls, matio_types type, size_t rows, size_t cols,
              const void *data, int opt = 0) {
  size_t dims[2] = {rows, cols};
  return Mat_VarCreate(name, cls, type, 2, dims, const_cast<void *>(data), opt);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    return 2;
  g_mat = Mat_CreateVer(argv[1], nullptr, MAT_FT_MAT73);
  if (!g_mat)
    return 2;
  std::string what = argv[2];
  if (what == "main") {
    double a = 5;
    put(var("a", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &a));
    std::uint8_t b = 1;
    put(var("b", MAT_C_UINT8, MAT_T_UINT8, 1, 1, &b, MAT_F_LOGICAL));
    // Column order: 1 and 3 form the first column, so the rows are 1 2 and 3 4.
    double m[] = {1, 3, 2, 4};
    put(var("m", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, 2, m));
    std::uint16_t s[] = {'h', 'i'};
    put(var("s", MAT_C_CHAR, MAT_T_UINT16, 1, 2, s));
    {
      size_t one[2] = {1, 1};
      const char *fields[] = {"u"};
      matvar_t *t = Mat_VarCreateStruct("t", 2, one, fields, 1);
      double u = 7;
      // The structure takes over the field's variable, so only t goes to put.
      Mat_VarSetStructFieldByName(t, "u", 0, var("u", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &u));
      put(t);
    }
    std::int8_t v[] = {1, -2};
    put(var("v", MAT_C_INT8, MAT_T_INT8, 1, 2, v));
    {
      double x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      size_t dims[3] = {2, 2, 2};
      put(Mat_VarCreate("x", MAT_C_DOUBLE, MAT_T_DOUBLE, 3, dims, x, 0));
    }
  } else if (what == "edges") {
    // Values whose text must read back exactly.
    double d[] = {0.1,
                  1.0 / 3,
                  -0.0,
                  std::nan(""),
                  HUGE_VAL,
                  -HUGE_VAL,
                  4.9e-324,
                  1.7976931348623157e308,
                  123456789012345678.0};
    put(var("d", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 9, d));
    // 16777217 is 2^24 + 1, which a float cannot hold, so 16777216 is stored; 1e-45f becomes the
    // smallest subnormal.
    float f[] = {0.1f, 16777217.0f, 3.4028235e38f, 1e-45f};
    put(var("f", MAT_C_SINGLE, MAT_T_SINGLE, 2, 2, f));
    // 9007199254740993 is 2^53 + 1; passed through a double it would come out as 9007199254740992.
    std::int64_t i64[] = {std::numeric_limits<std::int64_t>::min(), 9007199254740993LL, -5,
                          std::numeric_limits<std::int64_t>::max()};
    put(var("i", MAT_C_INT64, MAT_T_INT64, 1, 4, i64));
    std::uint64_t u64[] = {std::numeric_limits<std::uint64_t>::max(), 9007199254740993ULL};
    put(var("u", MAT_C_UINT64, MAT_T_UINT64, 2, 1, u64));
    std::uint16_t q[] = {'i', 't', '\'', 's'};
    put(var("q", MAT_C_CHAR, MAT_T_UINT16, 1, 4, q));
    std::uint16_t ctl[] = {'a', 9, 'b'};
    put(var("c", MAT_C_CHAR, MAT_T_UINT16, 1, 3, ctl));
    std::uint16_t two[] = {'a', 'c', 'b', 'd'}; // ['ab'; 'cd']
    put(var("w", MAT_C_CHAR, MAT_T_UINT16, 2, 2, two));
    put(var("e", MAT_C_DOUBLE, MAT_T_DOUBLE, 0, 0, nullptr));
    put(var("k", MAT_C_INT16, MAT_T_INT16, 0, 0, nullptr));
    std::uint32_t big[] = {4294967295u, 0};
    put(var("n", MAT_C_UINT32, MAT_T_UINT32, 2, 1, big));
  } else if (what == "cell") {
    double one = 1;
    size_t dims[2] = {1, 1};
    matvar_t *cell[1] = {var("", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &one)};
    matvar_t *c = Mat_VarCreate("c", MAT_C_CELL, MAT_T_CELL, 2, dims, cell, 0);
    put(c);
  } else if (what == "complex") {
    double re[] = {1, 2}, im[] = {3, 4};
    // matio takes split complex data as a pointer to this pair of pointers, so z holds 1+3i and
    // 2+4i.
    mat_complex_split_t z = {re, im};
    put(var("z", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 2, &z, MAT_F_COMPLEX));
  } else if (what == "badfield") {
    size_t one[2] = {1, 1};
    // The second name is no identifier: in code, t.x-y would read as a subtraction.
    const char *fields[] = {"ok", "x-y"};
    matvar_t *t = Mat_VarCreateStruct("t", 2, one, fields, 2);
    double u = 7;
    Mat_VarSetStructFieldByName(t, "ok", 0, var("ok", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &u));
    Mat_VarSetStructFieldByName(t, "x-y", 0, var("x-y", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &u));
    put(t);
  } else if (what == "groups") {
    // Datasets /a and /g/b (a structure is a group).
    double a[] = {1.5, 2, -3};
    put(var("a", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 3, a));
    size_t one[2] = {1, 1};
    const char *fields[] = {"b"};
    matvar_t *g = Mat_VarCreateStruct("g", 2, one, fields, 1);
    std::int16_t b[] = {7, 8, 9, 10};
    Mat_VarSetStructFieldByName(g, "b", 0, var("b", MAT_C_INT16, MAT_T_INT16, 2, 2, b));
    put(g);
  } else if (what == "badname") {
    // Not an identifier: pasted into code it would run a command.
    double a = 1;
    put(var("a;delete", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &a));
  } else {
    return 2;
  }
  Mat_Close(g_mat);
  return 0;
}
