// Finding MATLAB installations: the installation roots named in the
// registry, the root of the registered automation server, and the test
// whether a folder is an installation root.
#pragma once

#include "tools/simbridge/RegistryStore.h"

#include <iosfwd>
#include <set>
#include <string>

namespace MatlabDiscovery {

// A folder is a MATLAB root when bin/matlab.exe exists in it.
bool IsMatlabRoot(const std::string &dir);

// The root a registry text names, or empty: the text must be an absolute
// path of an existing folder; a trailing win32/win64 folder and then a bin
// folder above it are dropped.
std::string RootOfCandidate(const std::string &candidate);

// Every root named by a value below SOFTWARE\MathWorks, in both registry
// views. Registry failures are written to err and end the program
// (CBridgeExit with status 1).
std::set<std::string> CollectRoots(const CRegistryStore &store, std::ostream &err);

// The root of the automation server's registered command line, or empty.
// The view is the one the running build sees by default.
std::string AutoServerRoot(const CRegistryStore &store, ERegView view);
// The root part of a server command line, or empty.
std::string RootOfServerCommand(const std::string &command);

} // namespace MatlabDiscovery
