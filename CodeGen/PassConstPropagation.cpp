/*
 * Construction writes nothing to the stream and ignores the flag.
 */
#include "CodeGen/PassConstPropagation.h"

CPassConstPropagation::CPassConstPropagation(std::ostream& debug, bool debugFlag) {}
