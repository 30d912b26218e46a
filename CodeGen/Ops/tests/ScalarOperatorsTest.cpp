#include "CodeGen/Ops/ScalarOperators.h"
#include <gtest/gtest.h>
TEST(ScalarOperators, Placeholder) {}
