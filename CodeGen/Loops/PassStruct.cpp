#include "CodeGen/Loops/PassStruct.h"

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

#include <functional>
#include <unordered_set>

using namespace MatrixAST;

void CPassStruct_VarInit::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  CVisitor_List<CVariable> vars(tu.get(), Recursion_All);
  std::unordered_set<const CVariable *> done;
  // A field that is a struct itself (s.a of s.a.M) gathers its own fields
  // first: its initialiser then moves into the outer struct's.
  std::function<void(const std::shared_ptr<CVariable> &)> gather =
      [&](const std::shared_ptr<CVariable> &v) {
        if (!v->Format || !v->isStruct() || !done.insert(v.get()).second)
          return;
        const auto fields = v->getSubElementsSorted();
        for (auto &f : fields)
          gather(f);
        // A zero initialiser of the whole struct lists every field too: C++
        // warns about members a brace list leaves out.
        bool any = v->isZeroInit();
        for (auto &f : fields)
          any = any || f->Init;
        if (!any || fields.empty())
          return;
        auto init = make_node<CCVarInit>(v->Pos);
        init->getDT() = v->getDT();
        for (auto &f : fields) {
          if (!f->Init)
            f->setZeroInit();
          init->Initializers.push_back(f->Init.ptr());
          f->Init = nullptr;
        }
        std::shared_ptr<CExpression> value = init;
        // One list per array dimension of the declaration; C zeroes the
        // elements after the first.
        for (size_t d = 0, n = v->getSize().getConstDimension().size(); d < n; ++d)
          value = make_node<CCVarInit>(v->Pos, std::vector<std::shared_ptr<CExpression>>{value},
                                       CDataType());
        v->Init = value;
      };
  for (auto &v : vars.List)
    gather(v);
}
