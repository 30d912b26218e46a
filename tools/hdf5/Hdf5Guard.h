// Access to the objects of an HDF5 file that nobody here wrote: links to
// other files are not followed, data kept outside the file is refused, every
// object is met at most once (a file whose groups link many times to the
// same objects would otherwise give exponentially many paths), and no
// buffer is sized from a header that the file's storage cannot back.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <map>
#include <string>

class CHdf5Guard {
public:
  // Link, group and dataset access lists whose external-link traversal fails.
  static hid_t linkAccess();
  static hid_t groupAccess();
  static hid_t datasetAccess();

  // Opens a dataset of the file; a link to another file, raw data stored
  // in other files (external storage, virtual layouts) and a null dataspace
  // end the run with an error naming the dataset. -1 when it cannot be
  // opened otherwise.
  static hid_t openDataset(hid_t file, const std::string &path);
  // Opens a group; a link to another file ends the run, -1 otherwise.
  static hid_t openGroup(hid_t file, const std::string &path);

  // Ends the run when reading count elements of memSize bytes from the
  // dataset needs far more memory than its stored data can account for.
  static void checkSize(hid_t dataset, const std::string &path, std::uint64_t count,
                        std::size_t memSize);

  // Records a visit of the object at path. An object met again under any
  // path, a link to another file, or more than kMaxVisits visits end the
  // run with an error.
  void visit(hid_t file, const std::string &path);
  // The same for an object whose address is known (a hard link's target),
  // for use inside the library's iterations: the error comes back as text
  // ("" when the visit is fine), as the run must not end inside them.
  std::string tryVisit(haddr_t address, const std::string &path);

  static constexpr std::size_t kMaxVisits = 1u << 20;

private:
  std::map<haddr_t, std::string> m_seen;
};
