// Markers, timings, dumps and the consistency check around every phase.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace MatrixAST {
class CNode;
class CTranslationUnit;
} // namespace MatrixAST

class CDebugPrintFile {
public:
  std::filesystem::path Directory;
  std::string Prefix;
  uint64_t StartTime = 0;
  std::string PhaseName;
  std::string SubName;
  // phase name -> (index in order of first appearance, run count)
  std::map<std::string, std::pair<int32_t, int32_t>> Phases;

  // What a phase started inside another one hands back when it ends.
  struct SRunState {
    std::string PhaseName;
    std::string SubName;
    uint64_t StartTime = 0;
  };

  CDebugPrintFile(std::filesystem::path directory, std::string prefix)
      : Directory(std::move(directory)), Prefix(std::move(prefix)) {}

  void runStart(const std::string &phase, const std::string &subName,
                const std::shared_ptr<MatrixAST::CTranslationUnit> &tu);
  void runFinish(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu, MatrixAST::CNode *node);
  // The phase under way left the tree as the last check saw it (its body
  // had nothing to do): a check that found that tree sound need not walk
  // it again.
  void noteTreeUntouched() { m_TreeUntouched = true; }
  void outMarker(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu, const std::string &marker,
                 char fill);
  void outputXML(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu, MatrixAST::CNode *node,
                 const std::string &suffix);

  SRunState saveRun() const { return {PhaseName, SubName, StartTime}; }
  void restoreRun(const SRunState &state);

  // The marker line without its line end.
  static std::string formatMarker(const std::string &text, char fill);
  // debug_03_scc, debug_00_postinstance_2_foo, ...
  std::string getBaseName(const std::string &suffix) const;

private:
  bool m_DirectoryMade = false;
  bool m_TreeUntouched = false;
  // The node whose last check ended without a warning, and the node count
  // then; null while no such check stands.
  const MatrixAST::CNode *m_SoundNode = nullptr;
  int32_t m_SoundNextId = 0;
};
