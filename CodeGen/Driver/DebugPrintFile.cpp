/*
 * Brackets each compiler phase: a start marker and a clock reading before it, then timing,
 * optional dumps, an end marker and a tree check after it. The phase and sub names set at the
 * start feed both the markers and the dump file names, so runStart has to come before runFinish.
 * Debug level 1 turns on markers, level 2 the files as well.
 */
#include "CodeGen/Driver/DebugPrintFile.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Analysis/PassCheck.h"
#include "CodeGen/Report/PassPrint.h"
#include "qblib2/Misc/OS.h"

void CDebugPrintFile::runStart(const std::string &phase, const std::string &subName,
                               const std::shared_ptr<MatrixAST::CTranslationUnit> &tu) {
  PhaseName = phase;
  SubName = subName;
  m_TreeUntouched = false;
  auto it = Phases.find(phase);
  // The size is read before the insertion, so the first phase gets index 0 and the next new one 1;
  // a repeated phase keeps its index and only its run count grows.
  if (it == Phases.end())
    it = Phases.emplace(phase, std::make_pair(int32_t(Phases.size()), 0)).first;
  ++it->second.second;
  outMarker(tu, "Start Pass", '*');
  // Taken last, so that printing the marker is not charged to the phase.
  StartTime = CTimeMS::GetCurTime().Get();
}

void CDebugPrintFile::runFinish(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
                                MatrixAST::CNode *node) {
  // Read before the dump and the check, whose cost would otherwise count as the phase's.
  uint64_t elapsed = CTimeMS::GetCurTime().Get() - StartTime;
  if (elapsed > 99)
    std::cerr << PhaseName << " time: " << elapsed << "ms" << std::endl;
  outputXML(tu, node, "");
  outMarker(tu, "End Pass", '^');
  ++CVisitor_Check::CheckCount;
  // Read and cleared here, so the note holds for one finish only.
  const bool untouched = m_TreeUntouched;
  m_TreeUntouched = false;
  // The same tree again, and no node made since: the walk would find what
  // the last one did, nothing. A run that prints the walk's counts walks.
  if (untouched && node == m_SoundNode && MatrixAST::CNode::NextId == m_SoundNextId &&
      tu->getOptions().Debug.get() < 1)
    return;
  // Dropped before the walk, so a check that meets trouble leaves no sound tree behind to be
  // skipped next time.
  m_SoundNode = nullptr;
  CVisitor_Check check;
  check.visit_any(node, "");
  if (check.getMetAgain() != 0)
    return;
  m_SoundNode = node;
  m_SoundNextId = MatrixAST::CNode::NextId;
}

// Phases is left alone: runs counted by a nested phase stay counted.
void CDebugPrintFile::restoreRun(const SRunState &state) {
  PhaseName = state.PhaseName;
  SubName = state.SubName;
  StartTime = state.StartTime;
}

std::string CDebugPrintFile::formatMarker(const std::string &text, char fill) {
  long n = long(text.size());
  // Pads to 79 columns: a text of 10 gets 33 and 32 fill characters, one of 11 gets 32 and 32.
  // Longer texts must clamp to 0, since a negative count cast to size_t would be huge.
  long left = (76 - n) / 2, right = (75 - n) / 2;
  if (76 - n < 0)
    left = 0;
  if (75 - n < 0)
    right = 0;
  return "  " + std::string(size_t(left), fill) + " " + text + " " +
         std::string(size_t(right), fill);
}

void CDebugPrintFile::outMarker(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
                                const std::string &marker, char fill) {
  if (tu->getOptions().Debug.get() < 1)
    return;
  std::string t = marker + " " + PhaseName;
  if (!SubName.empty())
    t += " => " + SubName;
  std::cerr << formatMarker(t, fill) << std::endl;
}

std::string CDebugPrintFile::getBaseName(const std::string &suffix) const {
  auto it = Phases.find(PhaseName);
  int32_t index = it == Phases.end() ? 0 : it->second.first;
  int32_t runs = it == Phases.end() ? 0 : it->second.second;
  char idx[16];
  std::snprintf(idx, sizeof idx, "%02d", int(index));
  std::string base = Prefix + "_" + idx + "_" + PhaseName;
  if (!SubName.empty())
    base += "_" + std::to_string(runs) + "_" + SubName;
  return base + suffix;
}

namespace {
// A dump that cannot be written completely is an error like any lost file;
// what part of it reached the disk is removed.
void checkWritten(std::ofstream &out, const std::filesystem::path &path) {
  // Closing flushes the buffer, so a late write error shows in the test below; a failed open shows
  // there too.
  out.close();
  if (out)
    return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  QTVError::Error.Raise(MatrixAST::CPos::create(path.string()), ErrorInfo_FileCannotWrite);
}
} // namespace

void CDebugPrintFile::outputXML(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
                                MatrixAST::CNode *node, const std::string &suffix) {
  if (tu->getOptions().Debug.get() <= 1)
    return;
  const std::string base = getBaseName(suffix);
  // Made once, as the C output does; a failure shows at the first file.
  if (!m_DirectoryMade && !Directory.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(Directory, ec);
  }
  m_DirectoryMade = true;
  {
    const std::filesystem::path path = Directory / (base + ".xml");
    std::ofstream xml(path, std::ios::binary);
    {
      // The inner scope ends the printer before its stream is closed.
      CVisitor_PrintXML printer(xml);
      printer.start(node);
    }
    checkWritten(xml, path);
  }
  {
    const std::filesystem::path path = Directory / (base + "_cfg.dot");
    std::ofstream dot(path, std::ios::binary);
    {
      CVisitor_PrintDotCFG cfg(dot);
      cfg.visit(node, "");
    }
    checkWritten(dot, path);
  }
  const std::filesystem::path path = Directory / (base + "_show.bat");
  std::ofstream bat(path, std::ios::binary);
  // The names carry no directory, so the script has to run from the folder it lies in.
  bat << "dot " << base << "_cfg.dot -Tsvg -o" << base << "_cfg.svg\n";
  bat << "explorer " << base << "_cfg.svg\n";
  checkWritten(bat, path);
}
