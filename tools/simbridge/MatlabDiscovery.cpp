/*
 * Finds MATLAB installations through the registry. CollectRoots walks the vendor's key in both
 * registry views, gathers every non-empty value as a possible path and keeps those that
 * RootOfCandidate can trace to an installation. AutoServerRoot instead follows the automation
 * server's registration to a single folder. Registry errors during the walk end the program
 * through CBridgeExit, while a failed server lookup just gives an empty string.
 */
#include "tools/simbridge/MatlabDiscovery.h"

#include "tools/simbridge/BridgeExit.h"
#include "tools/simbridge/BridgePlatform.h"
#include "tools/simbridge/RegistryKey.h"

#include <boost/filesystem.hpp>

#include <ostream>
#include <vector>

namespace fs = boost::filesystem;

namespace MatlabDiscovery {

// The error code turns a folder that cannot be read into false instead of an exception.
bool IsMatlabRoot(const std::string &dir) {
  boost::system::error_code ec;
  return !dir.empty() && fs::exists(fs::path(dir) / "bin" / "matlab.exe", ec);
}

// Accepts the root itself or a library folder below it. For example, /opt/m/bin/win64 loses win64,
// then bin, and leaves /opt/m, which must still contain bin/matlab.exe. Relative paths and
// anything that is not a directory give an empty result.
std::string RootOfCandidate(const std::string &candidate) {
  boost::system::error_code ec;
  fs::path p(candidate);
  if (!p.is_absolute() || !fs::is_directory(p, ec))
    return std::string();
  if (p.stem() == "win32" || p.stem() == "win64") {
    p = p.parent_path();
    if (p.stem() == "bin")
      p = p.parent_path();
  }
  return IsMatlabRoot(p.string()) ? p.string() : std::string();
}

namespace {

[[noreturn]] void Fail(std::ostream &err, const char *what) {
  err << what << std::endl;
  throw CBridgeExit(1);
}

// Expects an open key and goes depth first: its values, then each subkey by recursion. The values'
// contents are collected, not their names, and are not judged here, so version strings and the
// like land in the set as well.
void Walk(CRegistryKey &key, const CRegistryStore &store, std::set<std::string> &candidates,
          std::ostream &err) {
  std::vector<std::string> values;
  if (key.ListValues(values) != ERegStatus::Ok)
    Fail(err, "Failed to open enum registry values");
  for (const std::string &name : values) {
    std::string text = key.ReadValue(name);
    if (!text.empty())
      candidates.insert(text);
  }
  std::vector<std::string> subKeys;
  if (key.ListSubKeys(subKeys) != ERegStatus::Ok)
    Fail(err, "Failed to open enum registry keys");
  for (const std::string &name : subKeys) {
    CRegistryKey sub(store);
    const ERegStatus st = sub.Open(key.Root(), key.Path() + "\\" + name, key.View());
    // A subkey can disappear between the listing and this open, so its absence is no error.
    if (st == ERegStatus::NotFound)
      continue;
    if (st == ERegStatus::Failed) {
      err << "Failed to open registry key" << std::endl;
      err << BridgePlatform::ErrorLine(
                 {sub.LastError(), BridgePlatform::ErrorText(sub.LastError())})
          << std::endl;
      throw CBridgeExit(1);
    }
    Walk(sub, store, candidates, err);
  }
}

} // namespace

std::set<std::string> CollectRoots(const CRegistryStore &store, std::ostream &err) {
  std::set<std::string> candidates;
  // An installation may be registered in just one of the views, so a missing key only moves on to
  // the next.
  for (ERegView view : {ERegView::View64, ERegView::View32}) {
    CRegistryKey key(store);
    const ERegStatus st = key.Open(ERegRoot::LocalMachine, "SOFTWARE\\MathWorks", view);
    if (st == ERegStatus::NotFound)
      continue;
    if (st == ERegStatus::Failed) {
      err << "Failed to open registry key" << std::endl;
      err << BridgePlatform::ErrorLine(
                 {key.LastError(), BridgePlatform::ErrorText(key.LastError())})
          << std::endl;
      throw CBridgeExit(1);
    }
    Walk(key, store, candidates, err);
  }
  std::set<std::string> roots;
  // Several candidates can lead to one installation, such as its root and its bin/win64 folder;
  // the set keeps that root once and in sorted order.
  for (const std::string &c : candidates) {
    std::string root = RootOfCandidate(c);
    if (!root.empty())
      roots.insert(root);
  }
  return roots;
}

std::string RootOfServerCommand(const std::string &command) {
  // The match is case-sensitive, and a command without this text gives no root.
  const std::string::size_type at = command.find("\\MATLAB.exe");
  if (at == std::string::npos)
    return std::string();
  std::string exeDir = command.substr(0, at);
  // Registered command lines quote the program path; the quote is not part
  // of the folder.
  if (!exeDir.empty() && exeDir[0] == '"')
    exeDir.erase(0, 1);
  return fs::path(exeDir).parent_path().parent_path().string();
}

// Two lookups in the same view: the class id under the server's name, then the command line under
// that id. A missing key and a failed open are treated alike, leaving the caller to report that no
// server was found.
std::string AutoServerRoot(const CRegistryStore &store, ERegView view) {
  CRegistryKey key(store);
  if (key.Open(ERegRoot::ClassesRoot, "MATLAB.AutoServer\\CLSID", view) != ERegStatus::Ok)
    return std::string();
  const std::string clsid = key.ReadValue("");
  if (clsid.empty())
    return std::string();
  CRegistryKey server(store);
  if (server.Open(ERegRoot::ClassesRoot, "CLSID\\" + clsid + "\\LocalServer32", view) !=
      ERegStatus::Ok)
    return std::string();
  return RootOfServerCommand(server.ReadValue(""));
}

} // namespace MatlabDiscovery
