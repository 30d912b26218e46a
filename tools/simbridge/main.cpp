// simbridge64 and simbridge: run a MATLAB script or a Simulink model in a
// MATLAB engine and report whether it ran to its end.
#include "tools/simbridge/BridgeProgram.h"

#include <cstdlib>
#include <iostream>

#ifndef ZQV_BRIDGE_ARCH
#error "ZQV_BRIDGE_ARCH names the architecture the build serves (1 or 2)"
#endif

int main(int argc, char **argv) {
  SBridgeEnvironment env;
  env.ownArch = ZQV_BRIDGE_ARCH;
  env.registry = &CRegistryStore::System();
  env.matlabRoot = std::getenv("MATLAB_ROOT");
  env.banner = __DATE__ " " __TIME__;
  return BridgeMain(argc, argv, env, std::cout, std::cerr);
}
