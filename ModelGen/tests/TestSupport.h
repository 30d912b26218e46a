#pragma once
// Helpers of the model converter's unit tests: runs that end through the exit
// handler, captured diagnostics, and trees built from member texts.

#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreeModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace MdlTest {

// Installs the throwing exit handler and clears the reporter for one test.
class CMdlFixture : public ::testing::Test {
protected:
  void SetUp() override {
    oldHandler = MdlError::SetExitHandler(&MdlError::ThrowingExitHandler);
    MdlError::Error.Reset();
    MdlError::Error.warningLevel = 2;
    MdlError::Error.noteLevel = 2;
    MdlError::ResetContinue();
  }
  void TearDown() override {
    MdlError::SetExitHandler(oldHandler);
    MdlError::Error.Reset();
    MdlError::ResetContinue();
  }

  MdlError::TExitHandler oldHandler = nullptr;
};

// The exit status the call ends with, or -1 when it returns.
inline int exitStatusOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const MdlError::SExitRequest &e) {
    return e.status;
  }
  return -1;
}

// Standard error written by f.
inline std::string stderrOf(const std::function<void()> &f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

// An archive root reading its members from the given texts.
inline std::shared_ptr<MdlTree::CSLXFile>
makeRoot(const std::map<std::string, std::string> &members) {
  auto root = MdlTree::make_node<MdlTree::CSLXFile>(nullptr, nullptr);
  root->modelFile = "m.slx";
  root->modelName = "m";
  root->memberSource = [members](const std::string &name, std::string *text) {
    auto it = members.find(name);
    if (it == members.end())
      return false;
    if (text)
      *text = it->second;
    return true;
  };
  return root;
}

// Member texts of a small valid model whose root system holds `system`
// (the inner XML of its System element) and whose block-type defaults are
// `typeDefaults`.
std::map<std::string, std::string> modelMembers(const std::string &system,
                                                const std::string &typeDefaults = "",
                                                const std::string &solver = "ode1");

} // namespace MdlTest
