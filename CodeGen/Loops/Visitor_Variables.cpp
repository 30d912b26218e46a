/*
 * Gives matrix variables their C form: the variable itself becomes the data, and companions hold
 * its current size, its constant maximum size and, outside structures, a run-time descriptor. The
 * visit of the translation unit sets the order: in/out pairs are merged, then the variable lists
 * are rebuilt and the maps SizeVars, SSizeVars and RttiVars filled, and after that functions,
 * calls and references are rewritten with these maps. Parameter and argument lists grow along with
 * the variables, because a size or descriptor travels as an argument of its own. Parameters are
 * connected once the lists are final.
 */
#include "CodeGen/Loops/Visitor_Variables.h"

#include <set>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/Loops/LoopifySize.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;
using var_ptr = CVisitor_Variables::var_ptr;

namespace {

CDataType cSizeType() {
  CDataType dt;
  dt.setSizeType();
  dt.CLanguage = true;
  return dt;
}

CDataType rttiType() { return CDataType().setSpecial("struct matrix_rtti_t", 16); }
CDataType typeEnumType() { return CDataType().setSpecial("enum matrix_type_t", 4); }

// A generated function takes the type code in the codes' unsigned type: C++
// makes no enumeration of a combined code.
CDataType typeCodeType() {
  CDataType dt;
  dt.set(CDataType::DataType_Int, 32, true, false, -1);
  dt.CLanguage = true;
  return dt;
}

// The kinds that have a run-time type code.
bool hasTypeCode(const CDataType &dt) {
  switch (dt.Type) {
  case CDataType::DataType_Struct:
  case CDataType::DataType_FunctionHandle:
  case CDataType::DataType_Float:
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
  case CDataType::DataType_Fixed:
    return true;
  default:
    return false;
  }
}

// The extents of a variable: its size, or the upper bounds of a variable
// size.
CSizeConstVec constDims(const CVariable &v) {
  // An unbounded extent is recorded as 0: a size of 3 x at most 5 x unbounded gives {3, 5, 0}. A
  // scalar gives {1, 1}.
  const CSize &s = v.getSize();
  if (s.isConst())
    return s.getConstDimension();
  if (s.isScalar())
    return {1, 1};
  CSizeConstVec dims;
  for (auto &i : s.getConstInterval(true))
    dims.push_back(i.Max == CSizeInterval::Unbounded ? 0 : i.Max);
  return dims;
}

std::shared_ptr<CExpression> sizeList(const CPos &pos, const CSizeConstVec &dims,
                                      const CDataType &dt) {
  std::vector<std::shared_ptr<CExpression>> items;
  items.reserve(dims.size());
  const bool bounded = dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_SizeT;
  for (int64_t d : dims) {
    // An extent the size type cannot hold (an index far beyond any memory)
    // is refused at the variable instead of ending the compiler.
    if (bounded && double(d) > dt.getMinMaxVal(true))
      QTVError::Error.Raise(
          pos, ErrorInfo_NotSupportedYet,
          QTVError::SAttr().add("construct", "An extent of " + std::to_string(d) + " elements"),
          false);
    items.push_back(make_const(pos, d, dt));
  }
  return make_node<CCVarInit>(pos, items, dt);
}

var_ptr makeCompanion(const CVariable &x, const std::string &name) {
  auto v = make_node<CVariable>(x.Pos, name);
  // Marks the companion as a plain C variable, which duplicateVariable returns unchanged, so a
  // companion gets no companions of its own.
  v->Scalar = true;
  // The companions of a field live beside its structure variable: global
  // when that is.
  const CVariable *root = &x;
  while (auto p = root->getParent<CVariable>())
    root = p.get();
  v->bGlobal = root->bGlobal;
  return v;
}

void clearParamLinks(CVariable &v) {
  v.ParamInExp.reset();
  v.ParamOutExp.reset();
}

} // namespace

bool CVisitor_Variables::isInOutParameter(const CVariable &var) {
  return !var.ParamInExp.expired() && !var.ParamOutExp.expired();
}

bool CVisitor_Variables::isSSizeVar(CVariableRef &ref) {
  if (ref.getElement() != CVariableRef::Element_Size)
    return false;
  auto v = ref.getVar();
  if (!v || !v->Fixed)
    return false;
  // An output, also one merged with its input, may be written: it never
  // gets the static companion.
  auto p = ref.getParent<CParameterExpression>();
  return !(p && (p->IO == InOut_Out || p->IO == InOut_InOut));
}

var_ptr CVisitor_Variables::lookup(const std::map<var_ptr, var_ptr> &m, const var_ptr &v) const {
  auto it = m.find(v);
  return it == m.end() ? nullptr : it->second;
}

// Turns x into its data variable and returns the variables that replace it in its list: x first,
// then constant members taken out of its fields, the size, the static size and, where it applies,
// the descriptor. x keeps its node, so existing references stay valid. A variable already marked
// Scalar comes back alone, so a second call changes nothing.
std::vector<var_ptr> CVisitor_Variables::duplicateVariable(var_ptr x) {
  if (x->Scalar)
    return {x};
  x->Scalar = true;
  clearParamLinks(*x);
  const std::string name = x->Name;
  auto size = makeCompanion(*x, name + "_size");
  auto ssize = makeCompanion(*x, name + "_ssize");
  auto rtti = makeCompanion(*x, name + "_rtti");
  const CSizeConstVec dims = constDims(*x);
  const int64_t n = int64_t(dims.size());
  x->Name = name + "_data";
  if (!x->Init && !x->Fixed && !x->NoInit)
    x->setZeroInit();

  std::vector<var_ptr> result;
  std::vector<std::pair<std::string, var_ptr>> fields;
  // The fields are taken out before the map is refilled, because their names, which are the keys,
  // change: f becomes f_data and f_size.
  for (auto &f : x->SubElements)
    fields.emplace_back(f.first, f.second.ptr());
  x->SubElements.clear();
  for (auto &f : fields)
    for (auto &v : duplicateField(f.second)) {
      // A struct member cannot be static in C, so a field's constant size moves out beside the
      // structure and takes its name as prefix: f_ssize of s becomes s_f_ssize. Nested fields
      // gather one prefix per level. The visit of CStructAccess relies on this.
      if (v->Const) {
        v->Name = name + "_" + v->Name;
        result.push_back(v);
      } else {
        x->SubElements.set(v->Name, v);
      }
    }
  result.insert(result.begin(), x);

  CDataType st = cSizeType();
  if (x->Layout.SizeVarDataType)
    size->getDT() = *x->Layout.SizeVarDataType;
  else
    size->getDT() = st;
  // One element per dimension. A fixed size is written into the initial value; a variable one
  // starts at zeros, and its upper bounds are found in ssize.
  size->getSize().setConstDimension(CSizeConstVec{n});
  if (x->Fixed)
    size->Init = sizeList(x->Pos, dims, size->getDT());
  else
    size->setZeroInit();
  result.push_back(size);

  ssize->getDT() = st;
  ssize->Const = true;
  ssize->Static = true;
  ssize->getSize().setConstDimension(CSizeConstVec{n});
  ssize->Init = sizeList(x->Pos, dims, st);
  result.push_back(ssize);

  rtti->getDT() = rttiType();
  rtti->Const = true;
  rtti->getSize().setConstDimension(CSizeConstVec{});
  const bool isField = InField || dyn_pointer_cast<CVariable>(x->getParentNode()) != nullptr;
  if (!isField && x->getDT().Type != CDataType::DataType_Special && hasTypeCode(x->getDT())) {
    std::vector<std::shared_ptr<CExpression>> items;
    // The initial value lists the type code, the number of dimensions, the size, the static size
    // and the data address. It names the other variables, so the descriptor has to come after them
    // in the list.
    items.push_back(make_node<CCTerminator>(x->getDT().formatEnum(Ctx), typeEnumType()));
    items.push_back(make_cconst_int(x->Pos, int(n)));
    items.push_back(make_node<CVariableRef>(x->Pos, size, UseDef_Pseudo));
    items.push_back(make_node<CVariableRef>(x->Pos, ssize, UseDef_Pseudo));
    items.push_back(
        make_node<CCExpPrefix>("(void*)&", make_node<CVariableRef>(x->Pos, x, UseDef_Pseudo)));
    rtti->Init = make_node<CCVarInit>(x->Pos, items, rtti->getDT());
    result.push_back(rtti);
  }

  SizeVars[x] = size;
  SSizeVars[x] = ssize;
  RttiVars[x] = rtti;
  return result;
}

std::vector<var_ptr> CVisitor_Variables::duplicateField(var_ptr f) {
  // The field has left the structure's map already.
  bool saved = InField;
  InField = true;
  auto r = duplicateVariable(std::move(f));
  // Restored, not cleared: after the fields of a nested structure are done, duplicateVariable
  // still tests InField for that structure itself, which is a field too.
  InField = saved;
  return r;
}

// Adds the size of the variable directly after the data, x_data then x_size, and returns the
// position of the new entry, so that a caller's loop goes on behind it and does not expand it
// again.
size_t CVisitor_Variables::duplicateParameter(param_list &list, size_t pos,
                                              const CDataType &sizeType) {
  auto copy = MatrixAST::clone(list[pos].ptr());
  auto ref = dyn_pointer_cast<CVariableRef>(copy->Exp.ptr());
  QTV_ASSERT_NODE(ref && "size parameter of a non-variable", list[pos].ptr());
  ref->changeElement(CVariableRef::Element_Size);
  if (sizeType.Type > CDataType::DataType_Invalid)
    ref->getDT() = sizeType;
  copy->getDT() = ref->getDT();
  copy->Connected.reset();
  copy->ParamLabel.clear();
  list.insert(list.begin() + long(pos) + 1, copy);
  return pos + 1;
}

namespace {

// Inserts the descriptors before list[pos], or those that are inputs of an
// output at the end of `inputs`; returns the argument's new position.
size_t insertDescriptors(CVisitor_Variables::param_list &list, size_t pos,
                         CVisitor_Variables::param_list *inputs,
                         const std::vector<std::shared_ptr<CParameterExpression>> &descriptors) {
  // Taken once, before the insertions move the argument away from pos. For an output at position
  // 0, type, ndim and ssize go to the end of the inputs, the size goes in front of the data, and 1
  // is returned. An input at position 0 gets the four in front of it, and 4 is returned.
  const bool split = inputs && list[pos]->IO != InOut_In;
  for (auto &d : descriptors) {
    if (split && d->IO == InOut_In) {
      inputs->push_back(d);
      continue;
    }
    list.insert(list.begin() + long(pos), d);
    ++pos;
  }
  return pos;
}

} // namespace

// Handles the call side of a dynamic parameter. Without an inputs list, the data goes as a void
// pointer and the type as an enumerator. With the list, the callee is a generated function and the
// order has to equal that of makeDynamicFuncParameter; both use insertDescriptors with the same
// sequence for this.
size_t CVisitor_Variables::makeDynamicParameter(param_list &list, size_t pos, param_list *inputs) {
  const bool untyped = inputs == nullptr;
  auto p = list[pos].ptr();
  auto e = p->Exp.ptr();
  auto r = p->getExpInnerVref();
  QTV_ASSERT_NODE(r && r->getVar() && "dynamic argument without a variable", p);
  auto v = r->getVar();
  e->Format->FixedDataType = true;
  if (untyped)
    p->Exp = make_node<CCExpPrefix>("(void*)", e);

  auto typeArg = make_node<CParameterExpression>(
      p->Pos,
      make_node<CCTerminator>(v->getDT().formatEnum(Ctx),
                              untyped ? typeEnumType() : typeCodeType()),
      InOut_In);
  auto ndimArg = make_node<CParameterExpression>(
      p->Pos, make_constsize(p->Pos, v->getSize().getConstNDim()), InOut_In);
  auto sizeArg = make_node<CParameterExpression>(
      p->Pos, CLoopifySize::createSizeVref(r, r->getUseDef(), -1), p->IO);
  QTV_ASSERT_NODE(lookup(SSizeVars, v) && "var", p);
  auto ssizeArg = make_node<CParameterExpression>(
      p->Pos,
      make_node<CVariableRef>(p->Pos, lookup(SSizeVars, v), UseDef_Use,
                              CVariableRef::Element_Scalar),
      InOut_In);
  if (untyped) {
    auto it = list.begin() + long(pos);
    // Each insertion goes before the former one, so they run backwards: the result is type, ndim,
    // size, ssize, data, and the data ends up at pos + 4.
    it = list.insert(it, ssizeArg);
    it = list.insert(it, sizeArg);
    it = list.insert(it, ndimArg);
    list.insert(it, typeArg);
    return pos + 4;
  }
  for (auto &a : {typeArg, ndimArg, sizeArg, ssizeArg})
    a->Order = p->Order;
  return insertDescriptors(list, pos, inputs, {typeArg, ndimArg, sizeArg, ssizeArg});
}

// The function side of makeDynamicParameter. Type code and dimension count become new scalars in
// the variable's own list, while the size and static size companions made by duplicateVariable
// turn into parameters, so references to them in the body stay valid.
size_t CVisitor_Variables::makeDynamicFuncParameter(param_list &list, size_t pos,
                                                    param_list &inputs) {
  auto p = list[pos].ptr();
  auto r = p->getExpInnerVref();
  QTV_ASSERT_NODE(r && r->getVar() && "dynamic parameter without a variable", p);
  auto v = r->getVar();
  auto size = lookup(SizeVars, v), ssize = lookup(SSizeVars, v);
  QTV_ASSERT_NODE(size && ssize && "var", p);
  auto container = dyn_pointer_cast<CVariableContainer>(v->getParentNode());
  QTV_ASSERT_NODE(container && "parameter variable outside a variable list", p);
  std::string base = v->Name;
  const std::string suffix = "_data";
  if (base.size() > suffix.size() &&
      base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.resize(base.size() - suffix.size());
  // A new name that is taken gets the first free number.
  auto scalar = [&](const std::string &name, const CDataType &dt) {
    std::string n = name;
    for (int k = 2; container->find(n); ++k)
      n = name + std::to_string(k);
    auto var = makeCompanion(*v, n);
    var->bGlobal = false;
    var->getDT() = dt;
    var->getSize().setConstDimension(CSizeConstVec{});
    container->Variable.push_back(var);
    return var;
  };
  auto param = [&](const var_ptr &var, EInOut io, EParamFormat format) {
    auto e = make_node<CParameterExpression>(
        p->Pos, make_node<CVariableRef>(p->Pos, var, r->getUseDef(), CVariableRef::Element_Scalar),
        io);
    e->ParamFormat = format;
    e->Order = p->Order;
    return e;
  };
  auto typeParam = param(scalar(base + "_type", typeCodeType()), InOut_In, ParamFormat_Value);
  auto ndimParam = param(scalar(base + "_ndim", cSizeType()), InOut_In, ParamFormat_Value);
  // A call passes the static size of an input of fixed size.
  if (v->Fixed && p->IO == InOut_In)
    size->Const = true;
  auto sizeParam = param(size, p->IO, ParamFormat_Default);
  auto ssizeParam = param(ssize, InOut_In, ParamFormat_Default);
  return insertDescriptors(list, pos, &inputs, {typeParam, ndimParam, sizeParam, ssizeParam});
}

void CVisitor_Variables::visit(std::shared_ptr<CNode> &node, const char *) {
  // Formats keep their size formulas as they are: C output never writes
  // them, and their references may name variables that have no companions.
  // Statements have no rule of their own. Both are told by their family.
  if (node_kind_cast<CFormat>(node.get()))
    return;
  if (node_kind_cast<CStatement>(node.get())) {
    node->accept(this);
    return;
  }
  if (auto tu = dyn_pointer_cast<CTranslationUnit>(node)) {
    // In/out pairs become one parameter.
    for (auto &f : tu->InstFunc->Function) {
      // A variable with both links live has an input and an output parameter. The output one stays
      // and becomes in/out. The input one is removed, and i is not advanced then, because the next
      // input has moved to its place.
      auto &in = f->getParam(InOut_In);
      for (size_t i = 0; i < in.size();) {
        auto p = in[i].ptr();
        auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
        auto var = ref ? ref->getVar() : nullptr;
        if (!var || !isInOutParameter(*var) || p->GlobalParameter) {
          ++i;
          continue;
        }
        auto out = var->ParamOutExp.lock();
        out->IO = InOut_InOut;
        if (auto ref2 = dyn_pointer_cast<CVariableRef>(out->Exp.ptr()))
          ref2->setUseDef(UseDef_Update);
        if (auto other = out->Connected.lock()) {
          other->IO = InOut_InOut;
          if (auto cref = out->getConnectedVref())
            cref->setUseDef(UseDef_Update);
        }
        f->remParam(InOut_In, i);
      }
    }
    // Variable layout. A new name that is taken in the same list, or by a
    // global, gets the first free number: the user's C-level variables
    // keep theirs.
    std::set<std::string> globals;
    for (auto &c : collectNodes<CVariableContainer>(tu)) {
      const bool isGlobal = c.get() == tu->GlobalVars.get();
      std::vector<var_ptr> old;
      std::set<std::string> taken = isGlobal ? std::set<std::string>() : globals;
      for (auto &v : c->Variable) {
        old.push_back(v.ptr());
        // These names are reserved before the layout begins: with a scalar x_size in the list, the
        // size of a matrix x becomes x_size2.
        if (v->Scalar)
          taken.insert(v->Name);
      }
      c->Variable.clear();
      for (auto &v : old) {
        const bool keeps = v->Scalar;
        for (auto &n : duplicateVariable(v)) {
          // A kept scalar is in taken already through its own name, so it is exempt from the test;
          // otherwise it would be renamed.
          if (!(keeps && n == v) && taken.count(n->Name)) {
            std::string base = n->Name, candidate;
            for (int k = 2;; ++k) {
              candidate = base + std::to_string(k);
              if (!taken.count(candidate))
                break;
            }
            n->Name = candidate;
          }
          taken.insert(n->Name);
          if (isGlobal)
            globals.insert(n->Name);
          c->Variable.push_back(n);
        }
      }
    }
    // The walk starts after the layout, since references and calls look up companions in the maps
    // and in several places assert that they exist.
    node->accept(this);
    // Connections are made again here, as the inserted entries have shifted the lists and the
    // clones have lost their link.
    for (auto &f : tu->InstFunc->Function)
      f->connectParam();
    return;
  }

  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    // Only a function changes the context, so only its visit restores it.
    CPreserveVariable<SContext> keep(Context);
    // Inputs come first. Descriptors of an output are appended to the input list later, when the
    // loop over that list has ended, so they are not expanded a second time.
    for (EInOut io : {InOut_In, InOut_Out}) {
      auto &list = f->getParam(io);
      for (size_t i = 0; i < list.size(); ++i) {
        auto ref = list[i]->getExpInnerVref();
        if (!ref || !ref->getVar())
          continue;
        auto v = ref->getVar();
        clearParamLinks(*v);
        switch (list[i]->ParamFormat) {
        case ParamFormat_Default:
          // A fixed size is known inside the function and needs no parameter; otherwise a size
          // parameter follows the data, in the type of the size companion.
          if (!v->Fixed) {
            auto sv = lookup(SizeVars, v);
            i = duplicateParameter(list, i, sv ? sv->getDT() : CDataType());
          }
          break;
        case ParamFormat_Return:
          ref->Ptr = false;
          break;
        case ParamFormat_Value:
          break;
        case ParamFormat_Dynamic:
          i = makeDynamicFuncParameter(list, i, f->getParam(InOut_In));
          break;
        case ParamFormat_Pointer:
          // Only the address of the data is passed, so the function must
          // know the extents itself.
          if (!v->Fixed)
            QTVError::Error.Raise(
                list[i]->Pos, ErrorInfo_NotSupportedYet,
                QTVError::SAttr().add(
                    "construct", "The parameter format 'ptr' for a parameter of variable size"),
                false);
          break;
        default:
          QTV_ASSERT_NODE(false && "Invalid function parameter format", list[i].ptr());
        }
      }
    }
    Context.CurFunction = f;
    for (auto *blk : {&f->Body, &f->InBlk, &f->OutBlk})
      if (*blk)
        visit_any(*blk, "");
    // The links cleared above are set from the rewritten lists. An in/out parameter fills both,
    // which is what isInOutParameter tests.
    for (EInOut io : {InOut_In, InOut_Out})
      for (auto &p : f->getParam(io)) {
        auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
        auto v = ref ? ref->getVar() : nullptr;
        if (!v)
          continue;
        if (p->IO == InOut_In || p->IO == InOut_InOut)
          v->ParamInExp = p.ptr();
        if (p->IO == InOut_Out || p->IO == InOut_InOut)
          v->ParamOutExp = p.ptr();
      }
    return;
  }

  if (auto call = dyn_pointer_cast<CFuncCall>(node)) {
    for (auto *list : {&call->ParamIn, &call->ParamOut})
      for (size_t i = 0; i < list->size(); ++i) {
        auto p = (*list)[i].ptr();
        if (p->Format)
          p->Format->FixedDataType = true;
        auto ref = p->getExpInnerVref();
        if (!ref)
          continue;
        for (std::shared_ptr<CNode> n = ref; n && n.get() != p.get(); n = n->getParentNode())
          if (auto e = dyn_pointer_cast<CExpression>(n))
            if (e->Format)
              e->Format->FixedDataType = true;
        auto v = ref->getVar();
        switch (p->ParamFormat) {
        case ParamFormat_Default:
          if (v && !v->Fixed) {
            auto sv = lookup(SizeVars, v);
            i = duplicateParameter(*list, i, sv ? sv->getDT() : CDataType());
          }
          ref->Ptr = true;
          break;
        case ParamFormat_Pointer:
          ref->Ptr = true;
          break;
        case ParamFormat_Dynamic:
          // A CFuncCallUser hands over its input list, which selects the typed form and lets
          // descriptors of an output move to ParamIn. That list has been processed by the time the
          // outputs are reached.
          i = makeDynamicParameter(
              *list, i, dyn_pointer_cast<CFuncCallUser>(call) ? &call->ParamIn : nullptr);
          ref->Ptr = true;
          break;
        case ParamFormat_RTTI: {
          auto rtti = make_node<CFuncCallRTTIParameter>(ref->Pos);
          // Both clones are taken while the reference still names the data variable. The size one
          // resolves to its companion in the walk below; the descriptor one is pointed at its
          // variable here.
          auto sizeRef = MatrixAST::clone(ref);
          sizeRef->changeElement(CVariableRef::Element_Size);
          auto rttiRef = MatrixAST::clone(ref);
          rttiRef->setVar(lookup(RttiVars, v));
          rtti->Data = ref;
          rtti->Size = sizeRef;
          rtti->RTTI = rttiRef;
          p->Exp = rtti;
          break;
        }
        case ParamFormat_Value:
          break;
        case ParamFormat_Return:
          ref->Ptr = false;
          break;
        default:
          QTV_ASSERT_NODE(false && "false", p);
        }
      }
    // Runs after the lists have grown, so the added arguments are visited too and their
    // Element_Size references are resolved.
    node->accept(this);
    return;
  }

  if (auto ref = dyn_pointer_cast<CVariableRef>(node)) {
    ref->getSize().setType(CSize::SizeType_Scalar);
    if (ref->getElement() == CVariableRef::Element_Data) {
      // Element_Scalar matches neither branch, so a reference visited twice is not redirected
      // twice.
      ref->changeElement(CVariableRef::Element_Scalar);
    } else if (ref->getElement() == CVariableRef::Element_Size) {
      auto v = ref->getVar();
      auto companion = lookup(isSSizeVar(*ref) ? SSizeVars : SizeVars, v);
      QTV_ASSERT_NODE(companion && "var", ref);
      ref->setVar(companion);
      ref->changeElement(CVariableRef::Element_Scalar);
      ref->getDT() = companion->getDT();
      CDataType st = cSizeType();
      // A size held in another type, such as a narrower integer, is read as the C size type. A
      // reference in a parameter gets no cast, because its address may be passed and a cast value
      // has none.
      if (companion->getDT() != st && !ref->getParent<CParameterExpression>())
        node =
            MatrixOperators::makeop_typecast(ref->Pos, ref, st, ScalarOperators::CastRound_Default);
    }
    return;
  }

  if (auto acc = dyn_pointer_cast<CArrayAccess>(node)) {
    node->accept(this);
    // The visit of the inner reference may have put a cast around it, which would then apply to
    // the array and not to its element. The two nodes change places: cast(x_size)[k] becomes
    // cast(x_size[k]).
    if (auto cast = dyn_pointer_cast<COperator>(acc->Exp.ptr()))
      if (MatrixOperators::isop_typecast(cast.get()) && !cast->Child.empty()) {
        acc->Exp = cast->Child[0].ptr();
        cast->Child[0] = acc;
        cast->getSize().setType(CSize::SizeType_Scalar);
        node = cast;
      }
    return;
  }

  if (auto sa = dyn_pointer_cast<CStructAccess>(node)) {
    auto inner = getAccessInnerVref(sa);
    // The static size of a field lives outside its structure, so the access to the structure is
    // dropped and the inner expression is visited in its place. Nested structures lose one level
    // per visit.
    if (inner && isSSizeVar(*inner) && sa->Exp) {
      node = sa->Exp.ptr();
      visit_any(node, "");
      return;
    }
    node->accept(this);
    return;
  }

  if (auto p = dyn_pointer_cast<CParameterExpression>(node)) {
    if (p->Exp)
      visit_any(p->Exp, "Exp");
    if (p->Format)
      p->getSize().setType(CSize::SizeType_Scalar);
    return;
  }

  node->accept(this);
}
