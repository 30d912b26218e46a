/*
 * Carries out the create, write, read and convert2zqvdat commands, moving variables between HDF5
 * files and ".zqvdat" streams. Writing goes from readStream, which fills an SStream, to
 * storeStream, which creates the dataset; reading goes from parseDatatype to readDataset, which
 * writes the stream. A stream lists its extents in the opposite order to HDF5, so both directions
 * reverse them and leave the data bytes in place. New files are built under a temporary path and
 * committed only after they are closed. Failures end the run, mostly through fatal, so callers get
 * no error codes.
 */
#include "tools/hdf5/Hdf5Commands.h"

#include "tools/hdf5/Datatype.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds the recursion of listGroup, which would otherwise not end in a file whose groups link in
// a circle.
constexpr int kMaxGroupDepth = 64;

// Bytes held either in memory of their own (left uninitialised until
// filled: large variables are never written twice) or mapped from a file.
class CBytes {
public:
  CBytes() = default;
  // A copy would unmap the same pages a second time in its destructor.
  CBytes(const CBytes &) = delete;
  CBytes &operator=(const CBytes &) = delete;
  ~CBytes() {
    if (m_map)
      munmap(m_map, m_mapLength);
  }
  // The returned buffer holds no defined values until the caller fills it. For n of 0 it is null,
  // and data() is null as well.
  unsigned char *allocate(std::size_t n) {
    m_owned.reset(n ? new unsigned char[n] : nullptr);
    m_data = m_owned.get();
    m_size = n;
    return m_owned.get();
  }
  // Maps n bytes from the given offset of a file; false when that fails.
  bool map(int fd, off_t offset, std::size_t n) {
    long page = sysconf(_SC_PAGESIZE);
    // mmap accepts only offsets that are multiples of the page size, so the mapping starts at the
    // page below. With offset 76 and 4096-byte pages, base is 0, len is n + 76 and the data begins
    // 76 bytes into the mapping.
    off_t base = offset - offset % page;
    std::size_t len = n + std::size_t(offset - base);
    void *p = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, base);
    if (p == MAP_FAILED)
      return false;
    // Only a hint for the read-ahead; the mapping works the same when it is refused, so the result
    // is ignored.
    madvise(p, len, MADV_SEQUENTIAL);
    // munmap needs the page start and the full length, so both are kept apart from m_data and
    // m_size.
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
  // Points into m_owned or into the mapping and is not freed through this pointer.
  unsigned char *m_data = nullptr;
  std::size_t m_size = 0;
};

// A ".zqvdat" stream read whole from standard input.
struct SStream {
  // Points into g_Datatype, so it is not owned here.
  const SDatatype *row = nullptr;
  std::vector<hsize_t> dims; // HDF5 order
  CBytes data;
};

// The data of a stream that is a regular file is mapped rather than read;
// a file that ends early is the same failure as a short read.
bool mapStreamData(FILE *in, std::size_t bytes, CBytes &data) {
  // False sends the caller to an ordinary read, so it covers pipes, small data and a failed
  // mapping alike. Nothing has been consumed from the stream at that point.
  struct stat st;
  int fd = fileno(in);
  // The position must come from stdio: after the header was read, the descriptor's own offset may
  // already be further on because of buffering.
  off_t pos = ftello(in);
  if (bytes < (std::size_t(1) << 20) || fd < 0 || pos < 0 || fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  // Has to be checked before mapping, because touching mapped pages beyond the end of a file
  // raises a signal instead of returning an error.
  if (st.st_size - pos < off_t(bytes)) {
    std::fprintf(stderr, "failed to read data (%d %d)\n", int(st.st_size - pos), 0);
    std::exit(1);
  }
  return data.map(fd, pos, bytes);
}

// Fills s from the stream or ends the run. The header is checked field by field before any memory
// is sized from it.
void readStream(FILE *in, SStream &s) {
  zqvdat_header header;
  if (std::fread(&header, 76, 1, in) != 1) {
    std::fprintf(stderr, "failed to read header\n");
    std::exit(1);
  }
  zqvdat_header_byteorder(&header);
  if (std::memcmp(header.magic, "ZQV0", 4) != 0)
    fatal("Error: The input is not a .zqvdat stream (no ZQV0 mark)");
  // Must come before the loop, which indexes header.dims with this number.
  if (header.ndims < 1 || header.ndims > 16)
    fatal("Error: Invalid number of dimensions " + std::to_string(header.ndims) +
          " in the stream header (1 to 16)");
  s.row = findDatatypeByCode(header.type);
  if (!s.row) {
    std::fprintf(stderr, "Invalid header type %d\n", int(header.type));
    std::exit(1);
  }
  std::uint64_t count = 1;
  // Runs backwards because HDF5 varies the last extent fastest: a 2-by-3 variable with header
  // extents 2, 3 gets dims {3, 2}.
  for (std::uint32_t k = header.ndims; k-- > 0;) {
    std::uint32_t e = header.dims[k];
    s.dims.push_back(e);
    // Divides instead of multiplying, so the test itself cannot overflow. For doubles with three
    // extents of 2^21, the third step compares a count of 2^42 with 2^62 / 2^21 / 8 = 2^38 and
    // stops.
    if (e != 0 && count > (std::uint64_t(1) << 62) / e / s.row->size)
      fatal("Error: The stream header describes more data than can be held");
    count *= e;
  }
  std::size_t bytes = std::size_t(count * s.row->size);
  if (mapStreamData(in, bytes, s.data))
    return;
  unsigned char *buf = s.data.allocate(bytes);
  // An empty variable has a null buffer, so fread is skipped and zero bytes count as success.
  std::size_t got = bytes ? std::fread(buf, 1, bytes, in) : 0;
  if (got != bytes) {
    std::fprintf(stderr, "failed to read data (%d %d)\n", int(got), std::ferror(in));
    std::exit(1);
  }
}

// Creates an HDF5 file that does not exist yet (never follows a link).
hid_t createNew(const std::string &path) {
  H5check();
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
  if (f < 0)
    fatal("Error: Cannot create file " + path);
  return f;
}

void writeRootAttributes(hid_t file) {
  int version = 3;
  hdf5_create_attr(file, "SCILAB_sod_version", H5T_NATIVE_INT, &version);
  hdf5_create_attr(file, "SCILAB_scilab_version", std::string("zqv-codegen"));
}

// Creates the dataset and, for Scilab, adds the attributes that describe its class. Groups named
// in the path must exist already, because creation uses the default link properties and makes no
// groups on the way.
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
    // The single zero is a double in memory whatever the row's type is; the library converts it
    // while writing. readDataset turns a scalar dataspace back into 0-by-0, so empty extents such
    // as 0-by-5 are not kept on this path.
    rc = ds < 0 ? -1 : H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &zero);
    if (ds >= 0)
      H5Dclose(ds);
    H5Sclose(space);
  } else {
    // A copy, since s is const and the Scilab case may put an extent in front: {5} becomes {1, 5},
    // which is 5-by-1 in stream order.
    std::vector<hsize_t> dims = s.dims;
    // Scilab has no 1-D variables: a stream of one dimension becomes N-by-1.
    if (scilab && dims.size() == 1)
      dims.insert(dims.begin(), 1);
    rc = H5LTmake_dataset(file, dataset.c_str(), int(dims.size()), dims.data(), s.row->hdf5Type,
                          s.data.data());
  }
  // A dataset of that name already in the file also ends up here, so existing data is not
  // replaced.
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
  // Only the integer rows have a precision.
  if (s.row->scilabPrecision)
    hdf5_create_attr(ds, "SCILAB_precision", std::string(s.row->scilabPrecision));
  H5Dclose(ds);
}

// Accepts a decimal type code or a type name, told apart by the first character. "1024" finds the
// row with code 0x0400, "single". "0x400" also counts as a number, but parsing stops at the x and
// the text is refused.
const SDatatype *parseDatatype(const std::string &datatype) {
  const SDatatype *row = nullptr;
  if (!datatype.empty() && std::isdigit((unsigned char)datatype[0])) {
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it, so an older error would reject a good
    // number.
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
  int rank = -1;
  // The rank is needed first, because the later call fills dims without saying how many entries it
  // set.
  if (H5LTget_dataset_ndims(file, dataset.c_str(), &rank) < 0 || rank < 0)
    fatal("Error: Cannot read dataset " + dataset + " from file " + path);
  if (rank > 16)
    fatal("Error: Dataset " + dataset + " has " + std::to_string(rank) +
          " dimensions; a .zqvdat variable holds at most 16");
  hsize_t dims[H5S_MAX_RANK] = {0};
  H5T_class_t cls;
  size_t tsize;
  if (H5LTget_dataset_info(file, dataset.c_str(), dims, &cls, &tsize) < 0)
    fatal("Error: Cannot read dataset " + dataset + " from file " + path);
  std::vector<ZQV_uint64> extents;
  std::uint64_t count = 1;
  for (int k = rank; k-- > 0;) {
    // Keeps every extent within 32 bits; readStream takes extents as 32-bit numbers too.
    if (dims[k] > 0xFFFFFFFFull)
      fatal("Error: Dataset " + dataset + " has an extent above 4294967295");
    extents.push_back(dims[k]);
    if (dims[k] != 0 && count > (std::uint64_t(1) << 62) / dims[k] / row->size)
      fatal("Error: Dataset " + dataset + " is too large");
    count *= dims[k];
  }
  CBytes data;
  if (rank == 0) {
    // A scalar dataspace: Scilab's empty matrix. Written as 0-by-0.
    extents = {0, 0};
  } else if (count > 0) {
    // Reached only with a positive count. An array with a zero extent, such as 3-by-0, keeps its
    // extents and passes a null data pointer.
    unsigned char *buf = data.allocate(std::size_t(count * row->size));
    if (H5LTread_dataset(file, dataset.c_str(), row->hdf5Type, buf) < 0)
      fatal("Error: Cannot read dataset " + dataset + " from file " + path + " as " + row->name);
  }
  ZQV_save_fp(out, row->typeCode, ZQV_uint8(extents.size()), extents.data(), extents.data(),
              data.data());
}

// Appends the paths of the datasets below group. A group is listed itself only when recursive is
// false. The prefix is joined to names without a separator, so group must end in a slash: "/" with
// member "a" gives "/a", the recursion gets "/a/" and finds "/a/x".
void listGroup(std::vector<std::string> &list, hid_t location, const std::string &group,
               bool recursive, int depth) {
  if (depth > kMaxGroupDepth)
    fatal("Error: Groups are nested more than " + std::to_string(kMaxGroupDepth) + " deep");
  hid_t g = H5Gopen2(location, group.c_str(), H5P_DEFAULT);
  if (g < 0)
    fatal("Error: Cannot open group " + group);
  hsize_t n = 0;
  H5Gget_num_objs(g, &n);
  std::string prefix = group == "/" ? "/" : group;
  for (hsize_t i = 0; i < n; ++i) {
    char name[1024];
    if (H5Gget_objname_by_idx(g, i, name, sizeof name) < 0)
      continue;
    std::string member = prefix + name;
    // Kinds other than datasets and groups, such as named datatypes, are passed over.
    int kind = H5Gget_objtype_by_idx(g, i);
    if (kind == H5G_DATASET)
      list.push_back(member);
    else if (kind == H5G_GROUP && recursive)
      listGroup(list, location, member + "/", true, depth + 1);
    else if (kind == H5G_GROUP)
      list.push_back(member);
  }
  H5Gclose(g);
}

} // namespace

// Flushes standard output first, so that lines already printed come before the message. std::exit
// does not run the destructors of the callers' local objects, so nothing may depend on them after
// this call.
void fatal(const std::string &message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// Only prints; the caller decides how the run ends.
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
  // The existence test comes first, so a missing path gives just the message below without the
  // library's own error report.
  hid_t f = file_exists(file.c_str()) ? H5Fopen(file.c_str(), flags, access) : -1;
  if (f < 0) {
    std::fprintf(stderr, "Error: Cannot open file %s\n", file.c_str());
    std::exit(1);
  }
  return f;
}

// The HDF5 file is closed before commit, as the library may hold parts of it in memory until then.
void ZQV_h5create(const std::string &file) {
  CTempOutputFile out(file);
  H5Fclose(createNew(out.tempPath()));
  if (!out.commit())
    fatal("Error: Cannot create file " + file);
}

// Stores one element as an array of length one. The type describes both the file and the memory
// side, so value must point to one element of exactly that type. An attribute of the same name
// makes the creation fail and ends the run.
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
  // A string type cannot have size 0, so an empty text is stored as one byte, the terminator of
  // c_str. Other texts are stored without it: "double" takes 6 bytes.
  H5Tset_size(type, text.empty() ? 1 : text.size());
  hdf5_create_attr(location, name, type, text.c_str());
  H5Tclose(type);
}

// Adds to the list without clearing it.
void hdf5_datasetlist(std::vector<std::string> &list, hid_t location, const std::string &group,
                      bool recursive) {
  listGroup(list, location, group, recursive, 0);
}

void findAndReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  if (from.empty())
    return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // does not loop: "a.b" with "." to ".." becomes "a..b". An empty search text would match
  // everywhere, hence the early return.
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
  hid_t f = createNew(out.tempPath());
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
    // The plain form adds the dataset to an existing file in place, while the Scilab form below
    // builds a new file holding just this variable.
    hid_t f = ZQV_h5open(file, H5F_ACC_RDWR, H5P_DEFAULT);
    storeStream(f, file, dataset, s, false);
    // Closing writes out cached data, so a full disk may show only here.
    if (H5Fclose(f) < 0)
      fatal("Error: Cannot write file " + file);
    return;
  }
  CTempOutputFile out(file);
  hid_t f = createNew(out.tempPath());
  writeRootAttributes(f);
  storeStream(f, file, dataset, s, true);
  // The order matters: commit is not tried when closing failed.
  if (H5Fclose(f) < 0 || !out.commit())
    fatal("Error: Cannot write file " + file);
}

void func_read(FILE *out, const std::string &file, const std::string &dataset,
               const std::string &datatype) {
  // A bad type ends the run before the file is opened.
  const SDatatype *row = parseDatatype(datatype);
  hid_t f = ZQV_h5open(file, H5F_ACC_RDONLY, H5P_DEFAULT);
  readDataset(out, f, file, dataset, row);
  H5Fclose(f);
  // Buffered output may fail only at this point, so without the flush a cut stream could pass as
  // success.
  if (std::fflush(out) != 0)
    fatal("Error: Cannot write the stream");
}

void func_convert2zqvdat(const std::string &file, const std::string &outdir) {
  hid_t f = ZQV_h5open(file, H5F_ACC_RDONLY, H5P_DEFAULT);
  std::vector<std::string> datasets;
  hdf5_datasetlist(datasets, f, "/", true);
  // Every dataset is converted to single, whatever type it has in the file.
  const SDatatype *single = findDatatypeByName("single");
  for (const auto &p : datasets) {
    // File "d/out.h5" and dataset "/a/b" give "d_out_h5_a_b.zqvdat". The suffix is added after the
    // replacements so that its dot stays.
    std::string name = file + p;
    findAndReplaceAll(name, ".", "_");
    findAndReplaceAll(name, "/", "_");
    name += ".zqvdat";
    std::string path = outdir.empty() ? name : outdir + "/" + name;
    CTempOutputFile tmp(path);
    // O_EXCL makes the open fail when something, even a link, already has the temporary name.
    int fd = ::open(tmp.tempPath().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!fp)
      fatal("Error: Cannot create file " + path);
    readDataset(fp, f, file, p, single);
    // fclose writes the last buffered bytes, so its result decides whether commit runs.
    if (std::fclose(fp) != 0 || !tmp.commit())
      fatal("Error: Cannot write file " + path);
    std::printf("Saved file %s\n", name.c_str());
  }
  H5Fclose(f);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    fatal("Error: Cannot write the output");
}
