// The type conversion functions that an OpenCL kernel file calls, and what
// its helper templates take from the run-time header: the file includes
// nothing, so it defines them itself, in OpenCL C.
#pragma once

#include <string>
#include <vector>

struct SOpenCLConversions {
  // The definitions of the conversions the text calls, in first-use order.
  std::string Definitions;
  // Run-time library names the text calls that have no OpenCL definition.
  std::vector<std::string> Unknown;
};

SOpenCLConversions openCLConversions(const std::string &text);
