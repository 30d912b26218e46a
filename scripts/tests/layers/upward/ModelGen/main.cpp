// Files of the area folder may use every layer.
#include "ModelGen/Passes/Pass.h"
