/*
 * Settles when each block runs and in what order. Start first gives the blocks of the whole model
 * their period and offset, then walks the systems from the main system down, splitting and
 * flattening each before its blocks are sorted. Constant and continuous-state flags follow, as
 * sweeps over the block list that repeat until nothing changes. Split parts hand their ports back
 * to their origin last, because sorting and sweeps follow the links of the separate parts.
 * processSampleTime relies on fixedStep being set beforehand.
 */
#include "ModelGen/Passes/PassSchedule.h"

#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Blocks/MdlTreeTemplate.h"
#include "ModelGen/Blocks/MdlTreeUnknown.h"
#include "ModelGen/Passes/ReorderBlocks.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSplitBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/Reader/PassCheck.h"

#include <iostream>
#include <limits>
#include <map>
#include <vector>

using MdlTree::CBlock;
using MdlTree::CBlockSubSystem;
using MdlTree::CSystem;

namespace {
const double Inf = std::numeric_limits<double>::infinity();

std::list<std::shared_ptr<CBlock>> blocksBelow(MdlTree::CNode *node) {
  MdlTree::CVisitor_List<CBlock> list(node);
  return std::move(list.list);
}
} // namespace

// Looks one level up only: at the block's system and the subsystem that owns it. An enable port
// alone does not count, so a block in a merely enabled subsystem gives null, as does one whose
// system has no owning subsystem.
CBlockSubSystem *isBlockPartOfTriggeredSubSystem(MdlTree::plain_ptr<CBlock> block) {
  auto system = block->getParent<CSystem>();
  if (!system)
    return nullptr;
  auto owner = system->getParent<CBlockSubSystem>();
  if (!owner)
    return nullptr;
  if (!system->triggerPortBlock.expired() || !system->forIteratorBlock.expired() ||
      !system->actionPortBlock.expired() || !system->whileIteratorBlock.expired() ||
      owner->isResettableSubsystem())
    return owner.get();
  return nullptr;
}

void CPassSchedule::processSampleTime(MdlTree::plain_ptr<MdlTree::CModel> model) {
  if (!model || !model->system)
    return;
  const auto blocks = blocksBelow(model->system.get());

  // After this loop -1 marks an inherited period, and the exact comparisons with -1.0 further down
  // depend on it. A period of 0 becomes the fixed step: with a step of 0.01, such a block runs at
  // 0.01 with offset 0.
  for (const auto &b : blocks) {
    if (b->sampleTime == Inf)
      b->sampleTime = -1.0;
    if (dynamic_cast<MdlTree::CBlockDemux *>(b.get()) ||
        dynamic_cast<MdlTree::CBlockSFunction *>(b.get()) ||
        dynamic_cast<MdlTree::CBlockTerminator *>(b.get()))
      b->sampleTime = -1.0;
    if (b->sampleTime == 0.0) {
      b->sampleTime = fixedStep;
      b->sampleTimeOffset = 0.0;
    }
  }

  basePeriod = Inf;
  baseOffset = Inf;
  // Moves to a candidate only if neither its period nor its offset is larger than the current one.
  // With offsets of 0, periods 0.2, 0.1 and 0.5 leave 0.1.
  for (const auto &b : blocks)
    if (b->sampleTime > 0 && b->sampleTime <= basePeriod && b->sampleTimeOffset <= baseOffset) {
      basePeriod = b->sampleTime;
      baseOffset = b->sampleTimeOffset;
    }
  if (basePeriod == Inf) {
    basePeriod = fixedStep;
    baseOffset = 0.0;
  }

  // Inheritance; bounded, as a value travels at most once around the model.
  bool changed = true;
  size_t rounds = 0;
  while (changed) {
    // With 3 blocks, four sweeps may run; a fifth is refused with the warning, and the values
    // reached so far are kept.
    if (rounds++ > blocks.size()) {
      std::cerr << "Warning: Sample times did not settle\n";
      break;
    }
    changed = false;
    for (const auto &b : blocks) {
      double period = b->sampleTime, offset = b->sampleTimeOffset;
      // Event-driven blocks take the rate of the subsystem that runs them, even while that is
      // still -1, and ignore their own links.
      if (CBlockSubSystem *s = isBlockPartOfTriggeredSubSystem(b.get())) {
        period = s->sampleTime;
        offset = s->sampleTimeOffset;
      } else {
        std::vector<std::shared_ptr<CBlock::CPort>> ports;
        auto sub = std::dynamic_pointer_cast<CBlockSubSystem>(b);
        if (!sub)
          ports = b->getAllPorts();
        else if (!sub->isNonTriggered())
          ports = b->getTriggerPorts();
        for (const auto &port : ports)
          for (const auto &linked : port->getConnectedSkipSubsystem()) {
            auto n = linked ? linked->getBlock() : nullptr;
            if (n && n->sampleTime != -1.0) {
              period = n->sampleTime;
              offset = n->sampleTimeOffset;
            }
          }
      }
      if (period != b->sampleTime || offset != b->sampleTimeOffset) {
        b->sampleTime = period;
        b->sampleTimeOffset = offset;
        changed = true;
      }
      if (b->sampleTime != -1.0) {
        b->activation.period = b->sampleTime;
        b->activation.offset = b->sampleTimeOffset;
      }
    }
  }

  for (const auto &b : blocks) {
    if (b->sampleTime != -1.0)
      continue;
    auto system = b->getParent<CSystem>();
    auto owner = system ? system->getParent<CBlockSubSystem>() : nullptr;
    // In the first two cases sampleTime stays -1 and only activation is filled, so inheriting
    // blocks inside such a subsystem end up at the base rate, even where the subsystem itself was
    // given the fixed step.
    if (!owner) {
      if (std::dynamic_pointer_cast<CBlockSubSystem>(b)) {
        b->activation.period = fixedStep;
        b->activation.offset = 0.0;
      } else {
        b->activation.period = basePeriod;
        b->activation.offset = baseOffset;
      }
    } else if (owner->sampleTime == -1.0) {
      b->activation.period = basePeriod;
      b->activation.offset = baseOffset;
    } else {
      b->sampleTime = b->activation.period = owner->activation.period;
      b->sampleTimeOffset = b->activation.offset = owner->activation.offset;
    }
  }

  std::map<CBlock::SSampleActivation, int32_t> rates;
  // emplace leaves an existing key alone, so the numbers stay dense: activations A, B, A, C get 0,
  // 1, 0 and 2. The map holds copies of the keys, so writing kind into the blocks below does not
  // disturb it.
  for (const auto &b : blocks)
    rates.emplace(b->activation, int32_t(rates.size()));
  for (const auto &b : blocks)
    b->activation.kind = rates[b->activation];
}

void CPassSchedule::processConstant(MdlTree::plain_ptr<MdlTree::CModel> model) {
  if (!model || !model->system)
    return;
  const auto blocks = blocksBelow(model->system.get());
  // Only template blocks can be pure enough to count: a port block or a
  // built-in block never becomes constant here.
  bool changed = true;
  // A flag is set once and not cleared here, so the sweeps end. Blocks that feed each other in a
  // loop stay non-constant, since each waits for the other.
  while (changed) {
    changed = false;
    for (const auto &b : blocks) {
      if (b->constant || !b->pure || !dynamic_cast<MdlTree::CBlockFileTemplate *>(b.get()))
        continue;
      bool all = true;
      // Missing ports and unconnected inputs do not object, so a pure template block without
      // inputs becomes constant in the first sweep.
      for (const auto &in : b->inPorts) {
        if (!in)
          continue;
        for (const auto &src : in->getConnected()) {
          auto owner = src ? src->getBlock() : nullptr;
          if (owner && !owner->constant)
            all = false;
        }
      }
      if (all) {
        b->constant = true;
        changed = true;
      }
    }
  }
  for (const auto &b : blocks)
    if (b->constant)
      b->odeActivation = CBlock::ACT_CONSTANT;
}

void CPassSchedule::processCStates(MdlTree::plain_ptr<MdlTree::CModel> model) {
  if (!model || !model->system)
    return;
  const auto blocks = blocksBelow(model->system.get());
  for (const auto &b : blocks)
    if (dynamic_cast<MdlTree::CBlockAttr_ContinousState *>(b.get()) || b->dependsTime())
      b->dependsContinuous = true;

  bool changed = true;
  while (changed) {
    changed = false;
    for (const auto &b : blocks) {
      // Subsystems are left out here, since their flag is derived from their contents after the
      // sweeps.
      if (std::dynamic_pointer_cast<CBlockSubSystem>(b))
        continue;
      // Starting from the present flag means it can only turn from false to true, which bounds the
      // number of sweeps.
      bool dep = b->dependsContinuous;
      for (const auto &in : b->inPorts) {
        if (!in)
          continue;
        for (const auto &src : in->getConnectedSkipSubsystem()) {
          auto owner = src ? src->getBlock() : nullptr;
          if (owner && owner->dependsContinuous)
            dep = true;
        }
      }
      if (auto port = std::dynamic_pointer_cast<MdlTree::CBlockPort>(b);
          port && port->portKind != 1)
        for (const auto &n : port->getConnectedBlocks())
          if (n && n->dependsContinuous)
            dep = true;
      if (dep != b->dependsContinuous) {
        b->dependsContinuous = dep;
        changed = true;
      }
    }
  }

  MdlTree::CVisitor_List<CBlockSubSystem> subsystems(model->system.get());
  for (const auto &s : subsystems.list) {
    if (!s->system)
      continue;
    for (const auto &inner : s->system->blocks)
      if (inner->dependsContinuous)
        s->dependsContinuous = true;
  }
  for (const auto &b : blocks)
    b->calcOdeActivation();
}

void CPassSchedule::splitBlocks(MdlTree::plain_ptr<CSystem> system) {
  // New parts are appended to the list being walked, so the loop reaches them as well. A block
  // that already has parts is passed over, which matters because this runs again after each
  // expansion.
  for (auto it = system->blocks.begin(); it != system->blocks.end(); ++it) {
    std::shared_ptr<CBlock> b = *it;
    if (!b->splitParts.empty() || !b->requireSplit())
      continue;
    const auto parts = b->splitBlock();
    if (parts.empty())
      std::cerr << "ERROR: splitBlock does not work\n";
    for (const auto &p : parts)
      system->blocks.push_back(p);
  }
}

void CPassSchedule::splitAndExpandBlocks(MdlTree::plain_ptr<CSystem> system) {
  // Expanding changes the block list, so the collected subsystems are dropped and the round starts
  // over with a fresh split. The loop ends on a round that expands nothing.
  for (;;) {
    splitBlocks(system);
    std::vector<std::shared_ptr<CBlockSubSystem>> subsystems;
    for (const auto &b : system->blocks)
      if (auto s = std::dynamic_pointer_cast<CBlockSubSystem>(b))
        subsystems.push_back(s);
    if (subsystems.empty())
      return;
    bool expanded = false;
    for (const auto &s : subsystems) {
      const CSystem *inner = s->system.get();
      if (s->sfBlockType != "NONE" || s->atomic || !inner)
        continue;
      // A subsystem with one of these control blocks stays whole, as its contents run under a
      // condition or event that flattening would lose.
      if (!inner->enablePortBlock.expired() || !inner->triggerPortBlock.expired() ||
          !inner->resetPortBlock.expired() || !inner->actionPortBlock.expired() ||
          !inner->forIteratorBlock.expired() || !inner->whileIteratorBlock.expired())
        continue;
      // Without expandall, a subsystem is expanded only if it is counted among its own connected
      // output blocks, that is, when its output leads back to it.
      if (!options.expandall && !system->getConnectedOutBlock(s).count(s))
        continue;
      system->expandSubSystem(s);
      expanded = true;
      break;
    }
    if (!expanded)
      return;
  }
}

void CPassSchedule::processSystem(MdlTree::plain_ptr<CSystem> system) {
  splitAndExpandBlocks(system);
  CPassCheck("Schedule::Expanded", 2).start(system->shared_from_this());
  CReorderBlocks order;
  // A block with a connected input waits in pending until its sources are placed; the others may
  // start. process() ends the run on a loop, so the list is replaced only by a complete order.
  for (const auto &b : system->blocks) {
    if (b->hasConnectedInPorts())
      order.pending.insert(b);
    else
      order.ready.insert(b);
  }
  order.process();
  system->blocks.assign(order.result.begin(), order.result.end());
}

void CPassSchedule::start(const std::shared_ptr<MdlTree::CSLXFile> &root) {
  auto model = root->modelInformation ? root->modelInformation->model : nullptr;
  if (!model || !model->system)
    return;
  std::shared_ptr<CSystem> main = root->mainSystem.lock();
  if (!main)
    main = model->system;
  if (auto set = root->configSetInfo->activeConfigSet.lock(); set && set->solver)
    fixedStep = set->solver->fixedStep;

  // Covers the whole model and comes before the systems are expanded, because inheritance looks at
  // the owning subsystems.
  processSampleTime(model.get());

  MdlTree::CVisitor_Callback<CSystem> systems([this](CSystem *s) {
    processSystem(s);
    return true;
  });
  systems.visit(main.get(), "");
  CPassCheck("Schedule::processSystem", 2).start(model);

  processConstant(model.get());
  if (root->modelInformation->hasContinuousStates)
    processCStates(model.get());

  // Must follow the sorting: the parts allow one half of a block to be placed ahead of the other,
  // and with the ports back on one block a loop they opened would be closed again.
  MdlTree::CVisitor_Callback<MdlTree::CSplitBlock> merge([](MdlTree::CSplitBlock *part) {
    auto origin = part->origin.lock();
    if (!origin)
      return true;
    for (auto lists : {&CBlock::inPorts, &CBlock::outPorts}) {
      auto &from = part->*lists;
      auto &to = (*origin).*lists;
      to.insert(to.end(), from.begin(), from.end());
      from.clear();
      for (const auto &p : to)
        if (p)
          p->block = origin;
    }
    for (auto special : {&CBlock::enablePort, &CBlock::triggerPort, &CBlock::resetPort,
                         &CBlock::ifActionPort, &CBlock::statePort}) {
      auto &p = part->*special;
      if (!p)
        continue;
      (*origin).*special = p;
      p->block = origin;
      p.reset();
    }
    return true;
  });
  merge.visit(model.get(), "");
}
