#include "ModelGen/Passes/PassConnect.h"

// Ports are joined once blocks carry ports.
void CPassConnect::start(const std::shared_ptr<MdlTree::CSLXFile> &) {}

void CPassConnect::processSystem(MdlTree::CSystem *) {}
