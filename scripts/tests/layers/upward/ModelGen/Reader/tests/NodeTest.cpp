// Tests may use any layer.
#include "ModelGen/Passes/Pass.h"
