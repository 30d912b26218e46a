#pragma once
// The control-port blocks are read with the subsystems that hold them:
// ModelGen/Reader/MdlTreeControl.h. This name stays for the includes not yet moved.
#include "ModelGen/Reader/MdlTreeControl.h"
