#include "ModelGen/Passes/Pass.h"
#include "CodeGen/Driver/Main.h"
