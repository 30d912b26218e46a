#include "CodeGen/Analysis/PassConstPropagation.h"

CPassConstPropagation::CPassConstPropagation(std::ostream &debug, bool debugFlag) {}
