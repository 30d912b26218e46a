#pragma once
#include "ModelGen/Reader/Node.h"
