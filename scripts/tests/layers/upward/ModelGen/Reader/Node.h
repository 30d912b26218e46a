#pragma once
// A lower layer that reaches up twice.
#include "ModelGen/Reader/Other.h"

#include <string>
#include "ModelGen/Blocks/Block.h"
#include "qblib2/Types/QBString.h"
#include "ModelGen/Passes/Pass.h"
