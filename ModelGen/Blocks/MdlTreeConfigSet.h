#pragma once
// The configuration sets are part of the model the reader builds:
// ModelGen/Reader/MdlTreeConfigSet.h. This name stays for the includes not yet moved.
#include "ModelGen/Reader/MdlTreeConfigSet.h"
