// The program entry of both bridge builds, with its services passed in so
// that tests can run it over a registry of their own.
#pragma once

#include "tools/simbridge/RegistryStore.h"

#include <iosfwd>

struct SBridgeEnvironment {
  int ownArch = 2; // 1 for the 32-bit build, 2 for the 64-bit build
  const CRegistryStore *registry = nullptr;
  const char *matlabRoot = nullptr; // MATLAB_ROOT, null when unset
  const char *banner = "";          // the text inside "Tolvane Simbridge (...)"
};

int BridgeMain(int argc, const char *const *argv, const SBridgeEnvironment &env, std::ostream &out,
               std::ostream &err);
