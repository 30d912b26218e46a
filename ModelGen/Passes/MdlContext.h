#pragma once
// One conversion of one model archive: reading, the fixed pass sequence with
// a dump and a check after each pass, and the writer.

#include "ModelGen/Reader/MdlOptions.h"

#include <cstdint>
#include <memory>
#include <set>

namespace MdlTree {
class CSLXFile;
}

class CMdlContext {
public:
  enum EState : int32_t { StateParsed = 1, StateConnected = 2 };

  explicit CMdlContext(SMdlOptions &options);
  ~CMdlContext();

  // False only when the archive cannot be opened.
  bool process();
  void finishPass(const char *passName, EState state);

  std::shared_ptr<MdlTree::CSLXFile> root;
  SMdlOptions options;
  EState state;
  int32_t passNumber;

  // The greatest common divisor of the sample times, folded from +infinity.
  static double foldFixedStep(const std::set<double> &times);

private:
  void queryWorkspace();
  void passRemCommented();
  void passSolver();
  void passWriter();
};
