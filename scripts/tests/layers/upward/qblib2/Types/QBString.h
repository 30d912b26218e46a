#pragma once
#include "Shared/GCDDouble.h"
