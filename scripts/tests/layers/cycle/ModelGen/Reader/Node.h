#pragma once
#include "ModelGen/Blocks/Block.h"
