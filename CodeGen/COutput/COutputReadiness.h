// Stop-gap until loop generation lowers every program: whether the C writer
// can write the tree, i.e. it holds only C-level nodes with C types and
// constant shapes. The c-output phase writes no file for other trees.
#pragma once

namespace MatrixAST {
class CTranslationUnit;
}

bool isTreeLoweredForC(MatrixAST::CTranslationUnit *tu);
