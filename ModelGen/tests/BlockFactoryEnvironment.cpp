// Test programs that read blocks make them with the block library's factory,
// as the converter does.
#include "ModelGen/Blocks/BlockFactory.h"

#include <gtest/gtest.h>

namespace {

class CBlockFactoryEnvironment : public ::testing::Environment {
public:
  void SetUp() override { MdlTree::installBlockFactory(); }
};

::testing::Environment *const Environment =
    ::testing::AddGlobalTestEnvironment(new CBlockFactoryEnvironment);

} // namespace
