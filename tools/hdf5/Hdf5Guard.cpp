/*
 * Opens HDF5 objects under rules that keep a file from leading the reader outside itself or into
 * huge allocations. The access lists carry a callback that refuses external links; as HDF5 then
 * reports only a failed call, the callback also sets a flag that guarded clears before and tests
 * after the call. checkSize and the visit methods are separate steps: callers run the first before
 * sizing a buffer and the second once per object.
 */
#include "tools/hdf5/Hdf5Guard.h"

#include "tools/hdf5/Hdf5Commands.h"

namespace {

// Shared by the callback and guarded, which makes the pair unfit for use from several threads at
// once.
bool g_refusedLink = false;

// A negative return makes the library give up the traversal, so the other file is not opened.
herr_t refuseExternalLink(const char *, const char *, const char *, const char *, unsigned *, hid_t,
                          void *) {
  g_refusedLink = true;
  return -1;
}

hid_t accessList(hid_t cls) {
  hid_t list = H5Pcreate(cls);
  if (list < 0 || H5Pset_elink_cb(list, refuseExternalLink, nullptr) < 0)
    fatal("Error: Cannot set up the HDF5 access lists");
  return list;
}

[[noreturn]] void externalLink(const std::string &path) {
  fatal("Error: Dataset '" + path + "' is a link to another file; such links are not followed");
}

// Runs an HDF5 call; a refused external link becomes our own error (after
// the library's report of the failed call).
template <class F> auto guarded(const std::string &path, F call) {
  // Cleared first, or a refusal from an earlier call would be blamed on this path.
  g_refusedLink = false;
  auto result = call();
  if (g_refusedLink)
    externalLink(path);
  return result;
}

// Without a byte of stored data a dataset may still be read (its fill
// value); beyond this much memory the storage must back the request.
constexpr std::uint64_t kUnbackedBytes = std::uint64_t(64) << 20;
// No filter HDF5 ships packs more than about 1000 values into one byte.
constexpr std::uint64_t kMaxCompression = 1100;

} // namespace

// The list is created on the first call and shared by later ones, so callers must not close it.
hid_t CHdf5Guard::linkAccess() {
  static hid_t list = accessList(H5P_LINK_ACCESS);
  return list;
}

hid_t CHdf5Guard::groupAccess() {
  static hid_t list = accessList(H5P_GROUP_ACCESS);
  return list;
}

hid_t CHdf5Guard::datasetAccess() {
  static hid_t list = accessList(H5P_DATASET_ACCESS);
  return list;
}

hid_t CHdf5Guard::openDataset(hid_t file, const std::string &path) {
  hid_t ds = guarded(path, [&] { return H5Dopen2(file, path.c_str(), datasetAccess()); });
  if (ds < 0)
    return -1;
  hid_t dcpl = H5Dget_create_plist(ds);
  const int external = dcpl < 0 ? -1 : H5Pget_external_count(dcpl);
  const H5D_layout_t layout = dcpl < 0 ? H5D_LAYOUT_ERROR : H5Pget_layout(dcpl);
  if (dcpl >= 0)
    H5Pclose(dcpl);
  // A creation list that cannot be read gives -1 and H5D_LAYOUT_ERROR, so it is refused like
  // external data.
  if (external != 0 || layout == H5D_VIRTUAL || layout == H5D_LAYOUT_ERROR) {
    H5Dclose(ds);
    fatal("Error: Dataset '" + path + "' keeps its data outside the file; it is not read");
  }
  hid_t space = H5Dget_space(ds);
  const H5S_class_t kind = space < 0 ? H5S_NO_CLASS : H5Sget_simple_extent_type(space);
  if (space >= 0)
    H5Sclose(space);
  if (kind == H5S_NULL) {
    H5Dclose(ds);
    fatal("Error: Dataset '" + path + "' holds no value (a null dataspace)");
  }
  return ds;
}

hid_t CHdf5Guard::openGroup(hid_t file, const std::string &path) {
  return guarded(path, [&] { return H5Gopen2(file, path.c_str(), groupAccess()); });
}

void CHdf5Guard::checkSize(hid_t dataset, const std::string &path, std::uint64_t count,
                           std::size_t memSize) {
  const std::uint64_t need = count * memSize; // callers bound count * size below 2^62
  if (need <= kUnbackedBytes)
    return;
  hid_t type = H5Dget_type(dataset);
  // Size 0 stands for a failed query and leads to the error below.
  const std::uint64_t fileSize = type < 0 ? 0 : H5Tget_size(type);
  if (type >= 0)
    H5Tclose(type);
  hid_t dcpl = H5Dget_create_plist(dataset);
  const int filters = dcpl < 0 ? 0 : H5Pget_nfilters(dcpl);
  if (dcpl >= 0)
    H5Pclose(dcpl);
  const std::uint64_t stored = H5Dget_storage_size(dataset);
  const std::uint64_t backs = filters > 0 ? stored * kMaxCompression : stored;
  // Reading 100000000 doubles needs 800000000 bytes, above the 64 MiB that pass unasked. With
  // 1000000 bytes stored and a filter, 1100000000 / 8 = 137500000 elements are allowed and it
  // passes; unfiltered, only 125000 are.
  if (fileSize != 0 && count <= backs / fileSize)
    return;
  fatal("Error: Dataset '" + path + "' declares " + std::to_string(count) +
        " elements, more than the file stores (" + std::to_string(stored) +
        " bytes); Not enough memory");
}

// Resolves the path to the object's address and leaves the decision to tryVisit. Addresses are
// unique only within one file, so a guard must not be shared between files.
void CHdf5Guard::visit(hid_t file, const std::string &path) {
  H5O_info_t info;
  herr_t rc = guarded(path, [&] {
    return H5Oget_info_by_name2(file, path.c_str(), &info, H5O_INFO_BASIC, linkAccess());
  });
  if (rc < 0)
    fatal("Error: Cannot open object '" + path + "'");
  const std::string error = tryVisit(info.addr, path);
  if (!error.empty())
    fatal(error);
}

std::string CHdf5Guard::tryVisit(haddr_t address, const std::string &path) {
  if (m_seen.size() >= kMaxVisits)
    return "Error: The file holds more than " + std::to_string(kMaxVisits) + " objects";
  // emplace leaves an existing entry alone, so it->second is the path under which the object was
  // first met.
  auto [it, added] = m_seen.emplace(address, path);
  if (!added)
    return "Error: Object '" + path + "' is the object '" + it->second +
           "' again; an object linked more than once is not read";
  return "";
}
