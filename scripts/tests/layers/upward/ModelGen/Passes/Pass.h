#pragma once
#include "ModelGen/Blocks/Block.h"
#include "ModelGen/Reader/Node.h"
