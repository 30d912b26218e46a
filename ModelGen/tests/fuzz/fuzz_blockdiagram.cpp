// Arbitrary bytes as the block diagram member, read through the whole model
// reader and, when it reads, through the passes and the writer; the
// configuration members are fixed and valid.
#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Passes/PassConnect.h"
#include "ModelGen/Passes/PassGotoFrom.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassSchedule.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

// Drops what is written but reports success, so streams using it do not go into an error state.
class CNullBuf : public std::streambuf {
protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

// The set named here must be one that memberSource below answers for, there without the leading
// slash.
const char *const ConfigSetInfo =
    "<ConfigSetInfo><ConfigSet PartName=\"/simulink/configSet0.xml\" Active=\"true\"/>"
    "</ConfigSetInfo>";
const char *const ConfigSet =
    "<ConfigSet><Object ClassName=\"Simulink.ConfigSet\"><Array PropName=\"Components\">"
    "<Object ClassName=\"Simulink.SolverCC\"><P Name=\"Solver\">ode1</P>"
    "<P Name=\"StartTime\">0</P><P Name=\"StopTime\">1</P><P Name=\"FixedStep\">auto</P>"
    "</Object></Array></Object></ConfigSet>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Static because std::cerr keeps a pointer to this buffer after the call returns.
  static CNullBuf null;
  // The initializer runs on the first call only, since what it sets is process-wide.
  static bool init = [] {
    std::cerr.rdbuf(&null);
    // An exit request becomes an exception that is caught below, so one rejected input does not
    // end the fuzzing process.
    MdlError::SetExitHandler(&MdlError::ThrowingExitHandler);
    MdlTree::installBlockFactory();
    return true;
  }();
  (void)init;

  // Copied by length, so zero bytes in the input stay in the text.
  const std::string diagram(reinterpret_cast<const char *>(data), size);
  // Reporter and continue state are global and would carry over from the previous input.
  MdlError::Error.Reset();
  MdlError::ResetContinue();
  try {
    auto root = MdlTree::make_node<MdlTree::CSLXFile>(nullptr, nullptr);
    root->modelFile = "fuzz.slx";
    // A null text pointer asks only whether the member exists.
    root->memberSource = [&diagram](const std::string &member, std::string *text) {
      const char *value = nullptr;
      if (member == "simulink/blockdiagram.xml")
        value = diagram.c_str();
      else if (member == "simulink/configSetInfo.xml")
        value = ConfigSetInfo;
      else if (member == "simulink/configSet0.xml")
        value = ConfigSet;
      if (!value)
        return false;
      // The diagram is assigned from the string itself, because value would end at the first zero
      // byte.
      if (text)
        *text = member == "simulink/blockdiagram.xml" ? diagram : std::string(value);
      return true;
    };
    root->Parse(nullptr);
    MdlTree::CVisitor_Callback<MdlTree::CNode> post([](MdlTree::CNode *n) {
      n->PostParse();
      return true;
    });
    post.visit(root.get(), "");
    // The passes work on the same tree one after another, and the writer comes last to put out
    // what they leave.
    SMdlOptions options;
    CPassConnect().start(root);
    CPassGotoFrom().start(root);
    CPassSchedule(options).start(root);
    CPassOutputName().start(root);
    std::ostream sink(&null);
    CPassOutput writer(sink, options);
    writer.start(root);
  } catch (const MdlError::SExitRequest &) {
  } catch (const std::exception &) {
  }
  return 0;
}
