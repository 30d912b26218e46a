#include "tools/hdf5/Hdf5Commands.h"

#include "tools/hdf5/Datatype.h"
#include "tools/hdf5/Hdf5Guard.h"
#include "qblib2/Misc/TempOutputFile.h"

#include "qblib2/Misc/OS.h"

#include "zqv_codegen_fileio.h"

#include <hdf5_hl.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <iostream>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxGroupDepth = 64;

// Bytes held either in memory of their own (left uninitialised until
// filled: large variables are never written twice) or mapped from a file.
class CBytes {
public:
  CBytes() = default;
  CBytes(const CBytes &) = delete;
  CBytes &operator=(const CBytes &) = delete;
  ~CBytes() {
    if (m_map)
      munmap(m_map, m_mapLength);
  }
  unsigned char *allocate(std::size_t n) {
    m_owned.reset(n ? new unsigned char[n] : nullptr);
    m_data = m_owned.get();
    m_size = n;
    return m_owned.get();
  }
  // Maps n bytes from the given offset of a file; false when that fails.
  bool map(int fd, off_t offset, std::size_t n) {
    long page = sysconf(_SC_PAGESIZE);
    off_t base = offset - offset % page;
    std::size_t len = n + std::size_t(offset - base);
    void *p = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, base);
    if (p == MAP_FAILED)
      return false;
    madvise(p, len, MADV_SEQUENTIAL);
    m_map = p;
    m_mapLength = len;
    m_data = static_cast<unsigned char *>(p) + (offset - base);
    m_size = n;
    return true;
  }
  const unsigned char *data() const { return m_data; }
  std::size_t size() const { return m_size; }

private:
  std::unique_ptr<unsigned char[]> m_owned;
  void *m_map = nullptr;
  std::size_t m_mapLength = 0;
  unsigned char *m_data = nullptr;
  std::size_t m_size = 0;
};

// A ".zqvdat" stream read whole from standard input.
struct SStream {
  const SDatatype *row = nullptr;
  std::vector<hsize_t> dims; // HDF5 order
  CBytes data;
};

// The data of a stream that is a regular file is mapped rather than read;
// a file that ends early is the same failure as a short read.
bool mapStreamData(FILE *in, std::size_t bytes, CBytes &data) {
  struct stat st;
  int fd = fileno(in);
  off_t pos = ftello(in);
  if (bytes < (std::size_t(1) << 20) || fd < 0 || pos < 0 || fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  if (st.st_size - pos < off_t(bytes)) {
    std::fprintf(stderr, "failed to read data (%d %d)\n", int(st.st_size - pos), 0);
    std::exit(1);
  }
  return data.map(fd, pos, bytes);
}

void readStream(FILE *in, SStream &s) {
  zqvdat_header header;
  if (std::fread(&header, 76, 1, in) != 1) {
    std::fprintf(stderr, "failed to read header\n");
    std::exit(1);
  }
  zqvdat_header_byteorder(&header);
  if (std::memcmp(header.magic, "ZQV0", 4) != 0)
    fatal("Error: The input is not a .zqvdat stream (no ZQV0 mark)");
  if (header.ndims < 1 || header.ndims > 16)
    fatal("Error: Invalid number of dimensions " + std::to_string(header.ndims) +
          " in the stream header (1 to 16)");
  s.row = findDatatypeByCode(header.type);
  if (!s.row) {
    std::fprintf(stderr, "Invalid header type %d\n", int(header.type));
    std::exit(1);
  }
  std::uint64_t count = 1;
  for (std::uint32_t k = header.ndims; k-- > 0;) {
    std::uint32_t e = header.dims[k];
    s.dims.push_back(e);
    if (e != 0 && count > (std::uint64_t(1) << 62) / e / s.row->size)
      fatal("Error: The stream header describes more data than can be held");
    count *= e;
  }
  std::size_t bytes = std::size_t(count * s.row->size);
  if (mapStreamData(in, bytes, s.data))
    return;
  unsigned char *buf = s.data.allocate(bytes);
  std::size_t got = bytes ? std::fread(buf, 1, bytes, in) : 0;
  if (got != bytes) {
    std::fprintf(stderr, "failed to read data (%d %d)\n", int(got), std::ferror(in));
    std::exit(1);
  }
}

// Creates the temporary file of an output that does not exist yet (never
// follows a link); a failure names the file the user gave.
hid_t createNew(const CTempOutputFile &out) {
  H5check();
  if (!out.writable())
    fatal("Error: Cannot create file " + out.target() + " (it is read-only)");
  // The library's own report would name the temporary file only.
  H5E_auto2_t report = nullptr;
  void *reportData = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &report, &reportData);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  hid_t f = H5Fcreate(out.tempPath().c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
  H5Eset_auto2(H5E_DEFAULT, report, reportData);
  if (f < 0)
    fatal("Error: Cannot create file " + out.target());
  return f;
}

void writeRootAttributes(hid_t file) {
  int version = 3;
  hdf5_create_attr(file, "SCILAB_sod_version", H5T_NATIVE_INT, &version);
  hdf5_create_attr(file, "SCILAB_scilab_version", std::string("zqv-codegen"));
}

void storeStream(hid_t file, const std::string &path, const std::string &dataset, const SStream &s,
                 bool scilab) {
  // Scilab keeps an empty matrix as a scalar dataspace; so does this tool,
  // so that Scilab loads it.
  bool empty = s.data.size() == 0;
  herr_t rc;
  if (empty && scilab) {
    hid_t space = H5Screate(H5S_SCALAR);
    double zero = 0;
    hid_t ds = H5Dcreate2(file, dataset.c_str(), s.row->hdf5Type, space, H5P_DEFAULT, H5P_DEFAULT,
                          H5P_DEFAULT);
    rc = ds < 0 ? -1 : H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &zero);
    if (ds >= 0)
      H5Dclose(ds);
    H5Sclose(space);
  } else {
    std::vector<hsize_t> dims = s.dims;
    // Scilab has no 1-D variables: a stream of one dimension becomes N-by-1.
    if (scilab && dims.size() == 1)
      dims.insert(dims.begin(), 1);
    rc = H5LTmake_dataset(file, dataset.c_str(), int(dims.size()), dims.data(), s.row->hdf5Type,
                          s.data.data());
  }
  if (rc < 0)
    fatal("Error: Cannot create dataset " + dataset + " in file " + path);
  if (!scilab)
    return;
  // The dataset is named from the root: open it relative to the file.
  std::string rel = !dataset.empty() && dataset[0] == '/' ? dataset.substr(1) : dataset;
  hid_t ds = H5Dopen2(file, rel.c_str(), H5P_DEFAULT);
  if (ds < 0)
    fatal("Error: Cannot open dataset " + dataset + " in file " + path);
  hdf5_create_attr(ds, "SCILAB_Class", s.row->scilabClass);
  if (s.row->scilabPrecision)
    hdf5_create_attr(ds, "SCILAB_precision", std::string(s.row->scilabPrecision));
  H5Dclose(ds);
}

const SDatatype *parseDatatype(const std::string &datatype) {
  const SDatatype *row = nullptr;
  if (!datatype.empty() && std::isdigit((unsigned char)datatype[0])) {
    char *end = nullptr;
    errno = 0;
    unsigned long code = std::strtoul(datatype.c_str(), &end, 10);
    if (errno == 0 && *end == 0 && code <= 0xFFFFFFFFul)
      row = findDatatypeByCode(std::uint32_t(code));
  } else {
    row = findDatatypeByName(datatype);
  }
  if (!row) {
    std::fprintf(stderr, "Invalid type %s\n", datatype.c_str());
    std::exit(1);
  }
  return row;
}

// Reads a dataset, converted to the row's type, and writes it as a stream.
// Everything is read before anything is written.
void readDataset(FILE *out, hid_t file, const std::string &path, const std::string &dataset,
                 const SDatatype *row) {
  hid_t ds = CHdf5Guard::openDataset(file, dataset);
  hid_t space = ds < 0 ? -1 : H5Dget_space(ds);
  const int rank = space < 0 ? -1 : H5Sget_simple_extent_ndims(space);
  if (rank < 0)
    fatal("Error: Cannot read dataset " + dataset + " from file " + path);
  if (rank > 16)
    fatal("Error: Dataset " + dataset + " has " + std::to_string(rank) +
          " dimensions; a .zqvdat variable holds at most 16");
  hsize_t dims[H5S_MAX_RANK] = {0};
  H5Sget_simple_extent_dims(space, dims, nullptr);
  H5Sclose(space);
  std::vector<ZQV_uint64> extents;
  std::uint64_t count = 1;
  for (int k = rank; k-- > 0;) {
    if (dims[k] > 0xFFFFFFFFull)
      fatal("Error: Dataset " + dataset + " has an extent above 4294967295");
    extents.push_back(dims[k]);
    if (dims[k] != 0 && count > (std::uint64_t(1) << 62) / dims[k] / row->size)
      fatal("Error: Dataset " + dataset + " is too large");
    count *= dims[k];
  }
  CBytes data;
  // A scalar dataspace holds one value, a 1-by-1 variable; Scilab, though,
  // keeps its empty matrix that way (marked by its class attribute).
  if (rank == 0 && H5Aexists(ds, "SCILAB_Class") > 0) {
    extents = {0, 0};
    count = 0;
  } else if (rank == 0) {
    extents = {1, 1};
  }
  if (count > 0) {
    CHdf5Guard::checkSize(ds, dataset, count, row->size);
    unsigned char *buf = data.allocate(std::size_t(count * row->size));
    if (H5Dread(ds, row->hdf5Type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf) < 0)
      fatal("Error: Cannot read dataset " + dataset + " from file " + path + " as " + row->name);
  }
  H5Dclose(ds);
  ZQV_save_fp(out, row->typeCode, ZQV_uint8(extents.size()), extents.data(), extents.data(),
              data.data());
}

struct SListing {
  std::vector<std::string> *list;
  std::string prefix;
  bool recursive;
  int depth;
  CHdf5Guard *guard;
  std::string error; // the run ends with it once the iteration is over
};

std::string listGroup(std::vector<std::string> &list, hid_t location, const std::string &group,
                      bool recursive, int depth, CHdf5Guard &guard, const std::string &shown);

herr_t listMember(hid_t group, const char *name, const H5L_info_t *link, void *data) {
  SListing &l = *static_cast<SListing *>(data);
  const std::string member = l.prefix + name;
  // A positive return ends the iteration; the library must not be left
  // from inside it.
  if (link->type == H5L_TYPE_EXTERNAL) {
    l.error =
        "Error: Dataset '" + member + "' is a link to another file; such links are not followed";
    return 1;
  }
  if (link->type != H5L_TYPE_HARD)
    return 0; // soft and user links name objects that are listed where they live
  H5O_info_t info;
  if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, CHdf5Guard::linkAccess()) < 0)
    return 0;
  if (info.type != H5O_TYPE_DATASET && info.type != H5O_TYPE_GROUP)
    return 0;
  l.error = l.guard->tryVisit(link->u.address, member);
  if (l.error.empty() && info.type == H5O_TYPE_GROUP && l.recursive)
    l.error = listGroup(*l.list, group, name, true, l.depth + 1, *l.guard, member + "/");
  else if (l.error.empty())
    l.list->push_back(member);
  return l.error.empty() ? 0 : 1;
}

// Members in name order, as the library's index gives them; each object is
// listed once, so a file cannot make the listing run without end.
// group is opened relative to location; shown is its path from the root,
// ending in "/". Returns the error that ends the run, or "".
std::string listGroup(std::vector<std::string> &list, hid_t location, const std::string &group,
                      bool recursive, int depth, CHdf5Guard &guard, const std::string &shown) {
  if (depth > kMaxGroupDepth)
    return "Error: Groups are nested more than " + std::to_string(kMaxGroupDepth) + " deep";
  hid_t g = H5Gopen2(location, group.c_str(), CHdf5Guard::groupAccess());
  if (g < 0)
    return "Error: Cannot open group " + shown;
  SListing l{&list, shown, recursive, depth, &guard, ""};
  hsize_t idx = 0;
  herr_t rc = H5Literate(g, H5_INDEX_NAME, H5_ITER_INC, &idx, listMember, &l);
  H5Gclose(g);
  if (!l.error.empty())
    return l.error;
  if (rc < 0)
    return "Error: Cannot list group " + shown;
  return "";
}

} // namespace

void fatal(const std::string &message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void usage() {
  std::fputs("usage: zqv-hdf5 create <file> <dataset>\n"
             "usage: zqv-hdf5 scilab-save <file> <dataset>\n"
             "usage: zqv-hdf5 write <file> <dataset>\n"
             "usage: zqv-hdf5 read <file> <dataset> <datatype>\n"
             "usage: zqv-hdf5 convert2zqvdat <file> [<outdirectory>]\n"
             "usage: zqv-hdf5 convert2m <file> [<outfile>]\n",
             stderr);
}

hid_t ZQV_h5open(const std::string &file, unsigned flags, hid_t access) {
  H5check();
  // Only a regular file that is an HDF5 file: the library would otherwise
  // make an empty file (or /dev/null) one, or read a device without end.
  struct stat st;
  const bool usable = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                      H5Fis_hdf5(file.c_str()) > 0;
  hid_t f = usable ? H5Fopen(file.c_str(), flags, access) : -1;
  if (f < 0) {
    std::fprintf(stderr, "Error: Cannot open file %s\n", file.c_str());
    std::exit(1);
  }
  return f;
}

void ZQV_h5create(const std::string &file) {
  CTempOutputFile out(file);
  H5Fclose(createNew(out));
  if (!out.commit())
    fatal("Error: Cannot create file " + file);
}

void hdf5_create_attr(hid_t location, const char *name, hid_t type, const void *value) {
  hsize_t one = 1;
  hid_t space = H5Screate_simple(1, &one, nullptr);
  hid_t attr = H5Acreate2(location, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  herr_t rc = attr < 0 ? -1 : H5Awrite(attr, type, value);
  if (attr >= 0)
    H5Aclose(attr);
  H5Sclose(space);
  if (rc < 0)
    fatal(std::string("Error: Cannot write attribute ") + name);
}

void hdf5_create_attr(hid_t location, const char *name, const std::string &text) {
  hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, text.empty() ? 1 : text.size());
  hdf5_create_attr(location, name, type, text.c_str());
  H5Tclose(type);
}

void hdf5_datasetlist(std::vector<std::string> &list, hid_t location, const std::string &group,
                      bool recursive) {
  CHdf5Guard guard;
  hid_t g = CHdf5Guard::openGroup(location, group); // a link to another file ends the run here
  if (g < 0)
    fatal("Error: Cannot open group " + group);
  H5Gclose(g);
  std::string shown = !group.empty() && group.back() == '/' ? group : group + "/";
  std::string error = listGroup(list, location, group, recursive, 0, guard, shown);
  if (!error.empty())
    fatal(error);
}

void findAndReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  if (from.empty())
    return;
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

void func_create(const std::string &file, bool scilab) {
  if (!scilab) {
    ZQV_h5create(file);
    return;
  }
  CTempOutputFile out(file);
  hid_t f = createNew(out);
  writeRootAttributes(f);
  H5Fclose(f);
  if (!out.commit())
    fatal("Error: Cannot create file " + file);
}

void func_write(const std::string &file, const std::string &dataset, bool scilab) {
  // The whole stream is read and checked before any file is touched.
  SStream s;
  readStream(stdin, s);
  if (!scilab) {
    hid_t f = ZQV_h5open(file, H5F_ACC_RDWR, H5P_DEFAULT);
    storeStream(f, file, dataset, s, false);
    if (H5Fclose(f) < 0)
      fatal("Error: Cannot write file " + file);
    return;
  }
  CTempOutputFile out(file);
  hid_t f = createNew(out);
  writeRootAttributes(f);
  storeStream(f, file, dataset, s, true);
  if (H5Fclose(f) < 0 || !out.commit())
    fatal("Error: Cannot write file " + file);
}

void func_read(FILE *out, const std::string &file, const std::string &dataset,
               const std::string &datatype) {
  const SDatatype *row = parseDatatype(datatype);
  hid_t f = ZQV_h5open(file, H5F_ACC_RDONLY, H5P_DEFAULT);
  readDataset(out, f, file, dataset, row);
  H5Fclose(f);
  if (std::fflush(out) != 0)
    fatal("Error: Cannot write the stream");
}

void func_convert2zqvdat(const std::string &file, const std::string &outdir) {
  hid_t f = ZQV_h5open(file, H5F_ACC_RDONLY, H5P_DEFAULT);
  std::vector<std::string> datasets;
  hdf5_datasetlist(datasets, f, "/", true);
  const SDatatype *single = findDatatypeByName("single");
  // Two datasets whose names give one file would lose one of them: refused
  // before anything is written.
  std::vector<std::string> names;
  std::map<std::string, std::string> owner;
  for (const auto &p : datasets) {
    std::string name = file + p;
    findAndReplaceAll(name, ".", "_");
    findAndReplaceAll(name, "/", "_");
    name += ".zqvdat";
    auto [it, added] = owner.emplace(name, p);
    if (!added)
      fatal("Error: Datasets '" + it->second + "' and '" + p + "' would both be written to " +
            name);
    names.push_back(name);
  }
  for (std::size_t i = 0; i < datasets.size(); ++i) {
    const std::string &p = datasets[i];
    const std::string &name = names[i];
    std::string path = outdir.empty() ? name : outdir + "/" + name;
    CTempOutputFile tmp(path);
    if (!tmp.writable())
      fatal("Error: Cannot create file " + path + " (it is read-only)");
    int fd = ::open(tmp.tempPath().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!fp)
      fatal("Error: Cannot create file " + path);
    readDataset(fp, f, file, p, single);
    if (std::fclose(fp) != 0 || !tmp.commit())
      fatal("Error: Cannot write file " + path);
    std::printf("Saved file %s\n", name.c_str());
  }
  H5Fclose(f);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    fatal("Error: Cannot write the output");
}
