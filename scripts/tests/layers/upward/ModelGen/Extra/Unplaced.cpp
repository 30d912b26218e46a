#include "ModelGen/Passes/Pass.h"
