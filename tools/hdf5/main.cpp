// zqv-hdf5: moves matrix variables between HDF5 files (Scilab's SOD layout,
// MATLAB v7.3 files) and ".zqvdat" variable streams.
#include "tools/hdf5/Hdf5Commands.h"
#include "tools/hdf5/MatlabHD5FReader.h"

#include <exception>
#include <new>
#include <string>

namespace {

int run(int argc, char **argv) {
  if (argc < 2) {
    usage();
    return 0;
  }
  const std::string cmd = argv[1];
  const int n = argc - 2;
  auto arg = [&](int i) { return std::string(i < n ? argv[i + 2] : ""); };

  if (cmd == "create" && n == 2)
    func_create(arg(0), false);
  else if (cmd == "scilab-save" && n == 2)
    func_write(arg(0), arg(1), true);
  else if (cmd == "write" && n == 2)
    func_write(arg(0), arg(1), false);
  else if (cmd == "read" && n == 3)
    func_read(stdout, arg(0), arg(1), arg(2));
  else if (cmd == "convert2zqvdat" && (n == 1 || n == 2))
    func_convert2zqvdat(arg(0), n == 2 ? arg(1) : ".");
  else if (cmd == "convert2m" && (n == 1 || n == 2))
    func_convert2m(arg(0), arg(1));
  else {
    // A mistyped command must not look like success to scripts.
    usage();
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  // A header or dataset that claims more data than memory holds must end
  // with a message and status 1; unwinding first removes temporary files.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    fatal("Error: Not enough memory");
  } catch (const std::exception &e) {
    fatal(std::string("Error: ") + e.what());
  }
}
