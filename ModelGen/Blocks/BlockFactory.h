#pragma once
// The block factory: the class of a block from its type name.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <memory>
#include <string>

namespace MdlTree {

// Marker of the blocks that carry continuous state (a type test decides).
class CBlockAttr_ContinousState {};

// A built-in class, else a template block when "<Modules>/<type>.xml" is a
// regular file and the type is a plain file name, else an unsupported block.
std::shared_ptr<CBlock> createBlockByTypeName(plain_ptr<CNode> parent, const std::string &typeName);

// True when the type name can name a template file: one file-name component.
bool isTemplateTypeName(const std::string &typeName);

// Makes createBlockByTypeName the factory the reader makes its blocks with.
void installBlockFactory();

} // namespace MdlTree
