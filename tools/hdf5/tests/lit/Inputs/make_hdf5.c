/* Writes small HDF5 files through the C API for the zqv-hdf5 tests, among
 * them files that nobody should trust:
 *   make_hdf5 FILE scalar            /x: a scalar dataspace holding 42.5
 *   make_hdf5 FILE external TARGET   /e: raw data stored in the file TARGET
 *   make_hdf5 FILE extlink TARGET    /l: an external link to TARGET's /x
 *   make_hdf5 FILE dag N             /v: N struct levels, each field linking
 *                                    twice (hard links) to the next level
 *   make_hdf5 FILE huge [deflate]    /h: a chunked 32768x65536 double, no data
 *   make_hdf5 FILE dense N           N datasets /d0000000 ... in the root
 *   make_hdf5 FILE dupnames          /a.b and /a_b
 *   make_hdf5 FILE null              /n: a null dataspace
 *   make_hdf5 FILE big N             /b: an N-by-N double
 * Every dataset carries MATLAB's class attribute, so convert2m reads it. */
#include <hdf5.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void check(herr_t rc, const char *what) {
  if (rc < 0) {
    fprintf(stderr, "make_hdf5: %s failed\n", what);
    exit(2);
  }
}

static void textAttr(hid_t loc, const char *name, const char *text) {
  hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, strlen(text));
  hid_t space = H5Screate(H5S_SCALAR);
  hid_t attr = H5Acreate2(loc, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  check(attr, "attribute");
  check(H5Awrite(attr, type, text), "attribute write");
  H5Aclose(attr);
  H5Sclose(space);
  H5Tclose(type);
}

static void fieldsAttr(hid_t loc, const char *const *names, int n) {
  hvl_t seq[8];
  for (int i = 0; i < n; ++i) {
    seq[i].len = strlen(names[i]);
    seq[i].p = (void *)names[i];
  }
  hid_t type = H5Tvlen_create(H5T_NATIVE_CHAR);
  hsize_t dim = (hsize_t)n;
  hid_t space = H5Screate_simple(1, &dim, NULL);
  hid_t attr = H5Acreate2(loc, "MATLAB_fields", type, space, H5P_DEFAULT, H5P_DEFAULT);
  check(attr, "fields attribute");
  check(H5Awrite(attr, type, seq), "fields write");
  H5Aclose(attr);
  H5Sclose(space);
  H5Tclose(type);
}

static hid_t dataset(hid_t loc, const char *name, hid_t space, hid_t dcpl, const char *cls) {
  hid_t ds = H5Dcreate2(loc, name, H5T_NATIVE_DOUBLE, space, H5P_DEFAULT,
                        dcpl < 0 ? H5P_DEFAULT : dcpl, H5P_DEFAULT);
  check(ds, name);
  textAttr(ds, "MATLAB_class", cls);
  return ds;
}

static void scalar(hid_t loc, const char *name, double value) {
  hid_t space = H5Screate(H5S_SCALAR);
  hid_t ds = dataset(loc, name, space, -1, "double");
  check(H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value), "write");
  H5Dclose(ds);
  H5Sclose(space);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_hdf5 FILE KIND [ARG]\n");
    return 2;
  }
  const char *kind = argv[2];
  const char *arg = argc > 3 ? argv[3] : "";
  hid_t f = H5Fcreate(argv[1], H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  check(f, "create");
  if (strcmp(kind, "scalar") == 0) {
    scalar(f, "x", 42.5);
  } else if (strcmp(kind, "external") == 0) {
    /* 64 doubles read from the start of another file. */
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    check(H5Pset_external(dcpl, arg, 0, 64 * sizeof(double)), "external");
    hsize_t dims[2] = {8, 8};
    hid_t space = H5Screate_simple(2, dims, NULL);
    H5Dclose(dataset(f, "e", space, dcpl, "double"));
    H5Sclose(space);
    H5Pclose(dcpl);
  } else if (strcmp(kind, "extlink") == 0) {
    check(H5Lcreate_external(arg, "/x", f, "l", H5P_DEFAULT, H5P_DEFAULT), "external link");
  } else if (strcmp(kind, "dag") == 0) {
    int n = atoi(arg);
    static const char *const fields[] = {"a", "b"};
    char name[32], next[32];
    for (int i = n; i >= 0; --i) {
      snprintf(name, sizeof name, "L%d", i);
      if (i == n) {
        scalar(f, name, 1.0);
        continue;
      }
      hid_t g = H5Gcreate2(f, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      check(g, "group");
      textAttr(g, "MATLAB_class", "struct");
      fieldsAttr(g, fields, 2);
      snprintf(next, sizeof next, "/L%d", i + 1);
      check(H5Lcreate_hard(f, next, g, "a", H5P_DEFAULT, H5P_DEFAULT), "link a");
      check(H5Lcreate_hard(f, next, g, "b", H5P_DEFAULT, H5P_DEFAULT), "link b");
      H5Gclose(g);
    }
    /* The variable v is the first level; the levels themselves are named
     * so that they are not variables (MATLAB skips names not starting with
     * a letter only, so they move into a group of their own). */
    check(H5Lcreate_hard(f, "/L0", f, "v", H5P_DEFAULT, H5P_DEFAULT), "link v");
    hid_t hidden = H5Gcreate2(f, "#levels#", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    for (int i = 0; i <= n; ++i) {
      snprintf(name, sizeof name, "/L%d", i);
      snprintf(next, sizeof next, "L%d", i);
      check(H5Lmove(f, name, hidden, next, H5P_DEFAULT, H5P_DEFAULT), "move");
    }
    H5Gclose(hidden);
  } else if (strcmp(kind, "huge") == 0) {
    hsize_t dims[2] = {32768, 65536}, chunk[2] = {64, 64};
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    check(H5Pset_chunk(dcpl, 2, chunk), "chunk");
    if (strcmp(arg, "deflate") == 0)
      check(H5Pset_deflate(dcpl, 6), "deflate");
    hid_t space = H5Screate_simple(2, dims, NULL);
    H5Dclose(dataset(f, "h", space, dcpl, "double"));
    H5Sclose(space);
    H5Pclose(dcpl);
  } else if (strcmp(kind, "dense") == 0) {
    int n = atoi(arg);
    char name[32];
    for (int i = 0; i < n; ++i) {
      snprintf(name, sizeof name, "d%07d", i);
      scalar(f, name, (double)i);
    }
  } else if (strcmp(kind, "dupnames") == 0) {
    scalar(f, "a.b", 1.0);
    scalar(f, "a_b", 2.0);
  } else if (strcmp(kind, "null") == 0) {
    hid_t space = H5Screate(H5S_NULL);
    H5Dclose(dataset(f, "n", space, -1, "double"));
    H5Sclose(space);
  } else if (strcmp(kind, "big") == 0) {
    hsize_t n = (hsize_t)atoi(arg), dims[2] = {n, n};
    double *values = malloc(sizeof(double) * n * n);
    for (hsize_t i = 0; i < n * n; ++i)
      values[i] = (double)i / 7;
    hid_t space = H5Screate_simple(2, dims, NULL);
    hid_t ds = dataset(f, "b", space, -1, "double");
    check(H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), "write");
    H5Dclose(ds);
    H5Sclose(space);
    free(values);
  } else {
    fprintf(stderr, "make_hdf5: unknown kind %s\n", kind);
    return 2;
  }
  check(H5Fclose(f), "close");
  return 0;
}
