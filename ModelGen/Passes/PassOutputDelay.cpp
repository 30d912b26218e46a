// The MATLAB writer's branches for the delays and the discrete integrator.
#include "ModelGen/Passes/PassOutput.h"

#include "ModelGen/Blocks/MdlTreeDelay.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "qblib2/Misc/IndentFilter.h"

#include <boost/format.hpp>

#include <iostream>
#include <optional>
#include <sstream>

using MdlTree::CBlock;
typedef COutputFilter_AutoIndent::CAutoIndent CAutoIndent;

namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros: 0.01 is written
// as 0.01, and 2.0 as 2.
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The number of arguments must equal the number of %s slots, because boost::format throws on too
// many arguments and also when str() finds a slot unfilled.
std::string fill(const char *format, std::initializer_list<std::string> args) {
  boost::format f(format);
  for (const auto &a : args)
    f % a;
  return f.str();
}

// A scope whose lines are written at indentation level 2 of the stream; the
// level it found comes back when the scope ends.
void atLevel2(std::optional<CAutoIndent> &scope, std::ostream &os) {
  // The scope stays open for as long as the caller's optional holds it. A caller therefore resets
  // the optional before writing the closing "end", which then lands at the outer level.
  scope.emplace();
  scope->init(os);
  if (scope->filter())
    scope->filter()->setLevel(2);
}

// The slots are signal, last signal, signal, last signal, flag. The fifth slot reads the flag's
// previous value, so one crossing that pauses at zero fires once. For the signal 2, 0, -1 the step
// to 0 fires through the first half. The step to -1 matches the second half but is blocked because
// the flag is still 1.
const char *const FallingEdge =
    "(((%s <= 0) && (%s > 0)) || ((%s < 0) && (%s == 0))) && (~(%s == 1));";
// The mirror image of the falling pattern, with the same slot order: the signal -1, 0, 3 fires at
// 0 and is held back at 3.
const char *const RisingEdge =
    "(((%s >= 0) && (%s < 0)) || ((%s > 0) && (%s == 0))) && (~(%s == 1));";

// One call of the Delay writer: the port texts and the buffer's names.
class CDelayWriter {
public:
  // Both streams in info must be set, since they are dereferenced here. The port texts are fixed
  // once, so the output and update parts of one call use the same ones.
  CDelayWriter(CPassOutput &writer, MdlTree::CBlockDelay &block, SOutBlockInfo &info)
      : w(writer), b(block), m(*info.out), i(*info.init) {
    // Behind the split the extra inputs come first, then the data input.
    size_t next = 0;
    // The position advances just for inputs that are present. With a length port and an enable
    // port but no reset or initial value port, d is input 0, en is input 1 and u is input 2. An
    // absent input leaves an empty text, so code that uses it must test the same setting first.
    auto take = [&](bool present) {
      if (!present)
        return std::string();
      return port(next++);
    };
    // These calls consume the ports in sequence, so their order is the port order of the block and
    // must not be changed.
    d = take(b.delayLengthSource == 1);
    rst = take(b.externalReset != 0);
    x0 = take(b.initialConditionSource == 1);
    en = take(b.showEnablePort);
    u = port(next);
    y = b.outPorts.empty() ? std::string(" 0 ") : w.fmtPort(b.outPorts[0].get());
    L = std::to_string(b.delayLengthUpperLimit);
    DL = std::to_string(b.delayLength);
  }

  void outputPart();
  void updatePart();

private:
  std::string port(size_t k) {
    return w.fmtPort(k < b.inPorts.size() ? b.inPorts[k].get() : nullptr);
  }
  // The output and update parts may be written by different writer objects, so what they share at
  // run time is held in variables requested here under the same name.
  std::string V(const char *name) { return w.getGlobalVar(&b, name); }
  bool portLength() const { return b.delayLengthSource == 1; }
  // The buffer length the loops and the counter run against.
  std::string length() { return portLength() ? L : V("DelayLength"); }
  void resetCondition();
  void resetBuffer(const std::string &n);

  CPassOutput &w;
  MdlTree::CBlockDelay &b;
  std::ostream &m;
  std::ostream &i;
  std::string d, rst, x0, en, u, y, L, DL;
};

// Writes the code that sets reset_popup for this step from the reset input and its value in the
// previous step. That previous value is stored, and also initialised, by updatePart.
void CDelayWriter::resetCondition() {
  if (b.externalReset == 0)
    return;
  const std::string last = V("last_input_reset_popup");
  const std::string popup = V("reset_popup");
  switch (b.externalReset) {
  // Either edge needs two flags, because each pattern blocks a repeat of its own edge. For the
  // signal 1, -1, 1 the falling flag fires at -1 and the rising flag at the last 1. A single
  // shared flag would suppress that second reset.
  case 1: {
    const std::string falling = V("falling_edge"), rising = V("rising_edge");
    i << falling << " = logical(0);\n";
    i << rising << " = logical(0);\n";
    m << falling << " = " << fill(FallingEdge, {rst, last, rst, last, falling}) << "\n";
    m << rising << " = " << fill(RisingEdge, {rst, last, rst, last, rising}) << "\n";
    m << popup << " = " << falling << " || " << rising << ";\n";
    break;
  }
  // Here reset_popup is also the pattern's fifth slot, so it is read before its first assignment
  // and needs a starting value. The level cases below assign it without reading it.
  case 2:
  case 3:
    i << popup << " = logical(0);\n";
    m << popup << " = "
      << fill(b.externalReset == 2 ? FallingEdge : RisingEdge, {rst, last, rst, last, popup})
      << "\n";
    break;
  // True while the signal is nonzero and for one more step after it returns to zero: 0, 1, 1, 0, 0
  // gives 0, 1, 1, 1, 0.
  case 4:
    m << popup << " = " << fill("logical(%s ~= 0) ||((%s == 0) && (%s ~= 0));", {rst, rst, last})
      << "\n";
    break;
  // A pure level test: the reset lasts exactly as long as the signal is nonzero, and the previous
  // value is not used.
  case 5:
    m << popup << " = " << fill("logical(%s ~= 0);", {rst}) << "\n";
    break;
  default:
    break;
  }
}

// Every column back to the initial value; the counter is reset inside the
// loop, so a scalar initial value leaves it where it is.
void CDelayWriter::resetBuffer(const std::string &n) {
  // The text written below tests reset_popup, so resetCondition has to come first in the output
  // stream.
  const std::string ic = V("InitialCondition"), buffer = V("Delayed_input");
  m << "if " << V("reset_popup") << "\n";
  {
    CAutoIndent reset(m, 1);
    m << "if isscalar(" << ic << ")\n";
    {
      CAutoIndent scalar(m, 1);
      m << buffer << "(:) = " << ic << "(:);\n";
    }
    m << "else\n";
    {
      CAutoIndent matrix(m, 1);
      m << "for i = 1 : " << n << "\n";
      {
        CAutoIndent loop(m, 1);
        m << V("tmp_submatrix") << " = zqv_submatrixdim(" << ic << ", ndims(" << ic << "),i);\n";
        m << buffer << "(:,i) = " << V("tmp_submatrix") << "(:);\n";
        // With the counter back at 1, a fixed-length delay reads column 1 next and then column 2,
        // so the slices come out in their own order. After a scalar fill the columns are equal and
        // the read position makes no difference.
        m << V("ring_counter") << " = uint32(1);\n";
      }
      m << "end\n";
    }
    m << "end\n";
  }
  m << "end\n";
}

// Works in a fixed order: decide on a reset, settle the length and the read column, set up or
// refill the buffer, then read the output. A reset with a dialog initial value thus shows in the
// output of the same step. The buffer column for this step's input is written later, by
// updatePart.
void CDelayWriter::outputPart() {
  const bool reset = b.externalReset != 0;
  const bool dialogIC = b.initialConditionSource == 0;
  // Stands outside the enable test, as does the storing of the last reset signal in updatePart.
  // Edges are therefore judged between neighbouring steps even while the block is disabled.
  resetCondition();

  if (portLength()) {
    std::optional<CAutoIndent> enabled;
    if (b.showEnablePort) {
      m << "if " << en << " > 0 \n";
      atLevel2(enabled, m);
    }
    // The length input is capped at the number of buffer columns: with a limit of 10, an input of
    // 12 is used as 10.
    m << "if " << d << " >= " << L << "\n";
    m << "  " << V("DelayLength") << " = " << L << ";\n";
    m << "else\n";
    m << "  " << V("DelayLength") << " = " << d << ";\n";
    m << "end\n";
    // With an initial value from a port, the buffer is rebuilt further down. The counter goes back
    // to 1 in both cases, which also covers the scalar fill that resetBuffer does without touching
    // the counter.
    if (reset) {
      if (dialogIC)
        resetBuffer(L);
      m << "if " << V("reset_popup") << "\n";
      m << "  " << V("ring_counter") << " = uint32(1);\n";
      m << "end\n";
    }
    // The counter names the column written next, so the value from len steps ago lies len columns
    // before it, wrapping at L. With L = 5, counter 4 and length 2 the read column is 2; with
    // counter 2 and length 3 it is 5 + 2 - 3 = 4. The counter is uint32, where a difference below
    // zero saturates at 0, hence the conversion to double in the assigned values.
    const std::string rc = V("ring_counter"), rcr = V("ring_counter_read"), len = V("DelayLength");
    m << "if " << rc << " - " << len << " >= 1\n";
    m << "  " << rcr << " = double(" << rc << ") - " << len << ";\n";
    m << "elseif " << L << " + " << rc << " - " << len << " == 0\n";
    m << "  " << rcr << " = 1;\n";
    m << "else\n";
    m << "  " << rcr << " = " << L << " + double(" << rc << ") - " << len << ";\n";
    m << "end\n";
    if (enabled) {
      // Close the scope before writing "end", so that the line is indented like its "if".
      enabled.reset();
      m << "end\n";
    }
    // The init code further down sizes the buffer with DelayLength, so this start value has to be
    // written first. It gives the buffer its full L columns whatever length arrives later.
    i << len << " = " << L << ";\n";
    i << rcr << " = " << L << ";\n";
  } else {
    // Just the dialog initial value is restored here. One that comes from a port is fetched again
    // by the setup code below, whose condition includes the reset.
    if (reset && dialogIC) {
      std::optional<CAutoIndent> enabled;
      if (b.showEnablePort) {
        m << "if " << en << " > 0\n";
        atLevel2(enabled, m);
      }
      resetBuffer(DL);
      if (enabled) {
        enabled.reset();
        m << "end\n";
      }
    }
    // The length is a constant here, so the cap is applied once in the init code: a length of 3
    // under a limit of 100 stays 3. The buffer allocation below relies on it.
    i << "if " << DL << " >= " << L << "\n";
    i << "  " << V("DelayLength") << " = " << L << ";\n";
    i << "else\n";
    i << "  " << V("DelayLength") << " = " << DL << ";\n";
    i << "end\n";
  }

  i << V("ring_counter") << " = uint32(1);\n";

  const std::string ic = V("InitialCondition"), buffer = V("Delayed_input"), size = V("size");
  // The size and class of the initial value are not known until its port is read. The init code
  // therefore sets placeholders, and the step code builds the buffer behind a first-run flag.
  if (!dialogIC) {
    i << size << " = zqv_undef_weak();\n";
    i << buffer << " = zqv_undef_weak();\n";
    m << "%ZQV?: zqv_fixedsize(" << buffer << ")\n";
    // The flag stays 1 until the setup has run. If the block starts disabled, the enable test
    // added below postpones the setup to the first enabled step.
    i << V("InitialConditionPort") << " = 1;\n";
    m << "if (" << V("InitialConditionPort");
    if (reset)
      m << " || " << V("reset_popup");
    m << ")";
    if (b.showEnablePort)
      m << " & " << en << " > 0";
    m << "\n";
    i << ic << " = zqv_undef_weak();\n";
    {
      CAutoIndent first(m, 1);
      m << ic << " = " << x0 << ";\n";
      m << V("InitialConditionPort") << " = 0;\n";
      m << V("ring_counter") << " = uint32(1);\n";
      m << size << " = size(zqv_submatrixdim(" << ic << ", ndims(" << ic << "), 0));\n";
      // One column holds one flattened sample, and 'like' takes over the class of the initial
      // value. A 2-by-3 sample with length 4 gives a 6-by-4 buffer; size keeps the 2-by-3 shape
      // for the reshape on reading.
      m << buffer << " = zeros(prod(" << size << "), " << length() << ", 'like', " << ic << ");\n";
      m << "if isscalar(" << ic << ")\n";
      {
        CAutoIndent scalar(m, 1);
        m << buffer << "(:) = " << ic << "(:);\n";
      }
      m << "else\n";
      {
        CAutoIndent matrix(m, 1);
        m << "for i = 1 : " << length() << "\n";
        {
          CAutoIndent loop(m, 1);
          m << V("tmp_submatrix") << " = zqv_submatrixdim(" << ic << ", ndims(" << ic << "),i);\n";
          m << buffer << "(:,i) = " << V("tmp_submatrix") << "(:);\n";
        }
        m << "end\n";
      }
      m << "end\n";
      if (b.showEnablePort) {
        m << V("lastOutput") << " = reshape(" << buffer << "(:, " << V("ring_counter") << "), "
          << size << "); \n";
        i << V("lastOutput") << " = zqv_undef_weak();\n";
      }
    }
    m << "end\n";
    m << "%ZQV?: zqv_dynamic(" << buffer << ")\n";
  } else {
    // A dialog value is known before the first step, so buffer, size and class can be settled in
    // the init code and the step code needs no first-run test.
    i << ic << " = " << b.initialCondition << ";\n";
    i << size << " = size(zqv_submatrixdim(" << ic << ", ndims(" << ic << "), 0));\n";
    i << buffer << " = zeros(prod(" << size << "), " << V("DelayLength") << ", 'like', " << ic
      << ");\n";
    i << "if isscalar(" << ic << ")\n";
    i << "  " << buffer << "(:) = " << ic << "(:);\n";
    i << "else\n";
    i << "  for i = 1 : " << V("DelayLength") << "\n";
    i << "    " << V("tmp_submatrix") << " = zqv_submatrixdim(" << ic << ", ndims(" << ic
      << "), i);\n";
    i << "    " << buffer << "(:,i) = " << V("tmp_submatrix") << "(:);\n";
    i << "  "
      << "end\n";
    i << "end\n";
    // A disabled block repeats lastOutput, so with a dialog initial value it gives zeros until it
    // has been enabled once.
    if (b.showEnablePort)
      i << V("lastOutput") << " = zeros(" << size << ", 'like', " << ic << ");\n";
    else if (reset)
      i << V("lastOutput") << " = reshape(" << buffer << "(:, end), " << size << ");\n";
  }

  // A fixed-length buffer is as long as the delay, so the column about to be overwritten holds the
  // oldest value. With length 3, the input of step 1 goes to column 1 and is read at step 4, when
  // the counter is back at 1. A variable length needs the separately computed read column.
  const std::string read = portLength() ? V("ring_counter_read") : V("ring_counter");
  const std::string S = y + " = reshape(" + buffer + "(:," + read + "), " + size + ");\n";
  if (!b.showEnablePort) {
    m << S;
    return;
  }
  m << "if " << en << " > 0\n";
  {
    CAutoIndent enabled(m, 1);
    m << S;
    if (reset && dialogIC)
      m << "if " << V("reset_popup") << "\n" << S << "end\n";
    // Stored after the read, so that the else branch can hold the last enabled output.
    m << V("lastOutput") << " = " << y << ";\n";
  }
  m << "else\n";
  m << "  " << y << " = " << V("lastOutput") << ";\n";
  m << "end\n";
}

// Stores this step's input, moves the counter on and remembers the reset signal. Its code must run
// after the output part, since at full delay the column written here is the one just read.
void CDelayWriter::updatePart() {
  m << "%ZQV?: zqv_assert_static(isequal(class("
    << (b.initialConditionSource == 1 ? x0 : b.initialCondition) << "), class(" << u
    << ")), 'Init datatype must match input data type');\n";
  i << V("init") << " = 1;\n";
  // Frame-based input neither writes nor advances the buffer.
  if (b.inputProcessing == 0) {
    std::optional<CAutoIndent> enabled;
    if (b.showEnablePort) {
      m << "if " << en << " > 0\n";
      atLevel2(enabled, m);
    }
    const std::string buffer = V("Delayed_input"), rc = V("ring_counter");
    m << "%ZQV?: zqv_fixedsize(" << buffer << ")\n";
    // The input is flattened into one column; the output part restores its shape with the stored
    // size.
    m << buffer << "(:, " << rc << ") = " << u << "(:);\n";
    m << "%ZQV?: zqv_dynamic(" << buffer << ")\n";
    // The counter runs from 1 to the buffer length and wraps: with length 3 it goes 1, 2, 3, 1.
    m << "if " << rc << " < " << length() << "\n";
    m << "  " << rc << " = " << rc << " + 1;\n";
    m << "else\n";
    m << "  " << rc << " = uint32(1);\n";
    m << "end\n";
    if (enabled) {
      enabled.reset();
      m << "end\n";
    }
  }
  // Must follow the reset test, which compares against the value of the step before. The start
  // value 0 makes a positive signal in the first step count as a rising edge.
  if (b.externalReset != 0) {
    i << V("last_input_reset_popup") << " = 0;\n";
    m << V("last_input_reset_popup") << " = " << rst << ";\n";
  }
}

} // namespace

// Ring buffer delays go to the writer class, and other blocks fall through to the shift register
// below. If one call asks for both parts, the output is written first so that it reads the buffer
// before the update changes it.
void CPassOutput::outDelay(CBlock &block, SOutBlockInfo &info) {
  if (auto *delay = dynamic_cast<MdlTree::CBlockDelay *>(&block)) {
    CDelayWriter writer(*this, *delay, info);
    if (info.outputPart)
      writer.outputPart();
    if (info.updatePart)
      writer.updatePart();
    return;
  }

  // The unit delay keeps one row per step, oldest first, and reads row 1.
  auto &b = static_cast<MdlTree::CBlockDelayBase &>(block);
  std::ostream &m = *info.out;
  std::ostream &i = *info.init;
  const std::string y = b.outPorts.empty() ? std::string(" 0 ") : fmtPort(b.outPorts[0].get());
  const std::string delay = getGlobalVar(&b, "delay");
  const std::string size = getGlobalVar(&b, "size");
  if (info.outputPart)
    m << y << " = reshape(" << delay << "(1,:), " << size << ");\n";
  if (!info.updatePart)
    return;
  const std::string u = fmtPort(b.inPorts.empty() ? nullptr : b.inPorts[0].get());
  m << "%ZQV?: zqv_assert_static(isequal(class(" << b.initialCondition << "), class(" << y
    << ")), 'Init datatype must match input data type');\n";
  // Rows move up by one before the new input enters the last row: with length 2, rows a and b
  // become b and u. With length 1 the last row is also row 1, so there is nothing to move.
  if (b.delayLength >= 2)
    m << delay << "(1:end-1,:) = " << delay << "(2:end,:);\n";
  m << delay << "(end,:) = " << u << "(:);\n";
  const std::string tmp = getLocalVar(&b, "tmp");
  i << tmp << " = " << b.initialCondition << ";\n";
  i << size << " = size(" << tmp << ");\n";
  // Each row is one flattened sample, so a 2-by-2 initial value with length 3 gives a 3-by-4
  // matrix. This init code comes with the update part, while the output part also reads delay and
  // size.
  i << delay << " = repmat(" << tmp << "(:)', " << b.delayLength << ", 1);\n";
}

namespace {

// The slots are target, start value, gain, period and input. With gain 1, period 0.1 and input 4,
// the first pattern adds 0.4 and the second, a half step, adds 0.2.
const char *const E1 = "%s = %s + %s * %s * %s; \n";
const char *const E2 = "%s = %s + %s * %s/2 * %s; \n";

// One call of the discrete integrator's writer.
class CIntegratorWriter {
public:
  CIntegratorWriter(CPassOutput &writer, MdlTree::CBlockDiscreteIntegrator &block,
                    SOutBlockInfo &info)
      : w(writer), b(block), info(info), m(*info.out), i(*info.init) {
    x = w.getGlobalVar(&b, "state");
    y = outPort(0);
    u = w.fmtPort(b.getInPort("in").get());
    K = b.gainval;
  }

  void write();

private:
  std::string outPort(size_t k) {
    return w.fmtPort(k < b.outPorts.size() ? b.outPorts[k].get() : nullptr);
  }
  std::string G(const char *name) { return w.getGlobalVar(&b, name); }
  std::string M(const char *name) { return w.getGlobalMdlVar(&b, name); }
  // An inherited sample time integrates with the period the block runs at.
  std::string T() const {
    // Worked out at each use rather than in the constructor, because outputHead may change
    // sampleTime first.
    return number(b.sampleTime == -1.0 ? b.activation.period : b.sampleTime);
  }
  void message(const std::string &text) { std::cerr << text << "\n"; }
  void resetAndLimit(const std::string &v);
  void backwardEulerUpdate();
  void afterUpdate();
  void outputHead();
  bool outputEquation();
  void updateEquation();

  enum EMethod { FE, BE, TR, Unknown };
  // Methods 0 to 5 fold onto three rules, so 1 and 4 both give BE. The enumerators must stay in
  // the order of the remainders. The range test comes first because a negative number would leave
  // a negative remainder.
  EMethod method() const {
    return b.integratorMethod >= 0 && b.integratorMethod < 6 ? EMethod(b.integratorMethod % 3)
                                                             : Unknown;
  }

  CPassOutput &w;
  MdlTree::CBlockDiscreteIntegrator &b;
  SOutBlockInfo &info;
  std::ostream &m;
  std::ostream &i;
  std::string x, y, u, K;
};

// The reset goes to v, which is the state or the output, while the limits act on the state x. When
// v is x, the reset comes first, so an initial value outside the limits is clamped too.
void CIntegratorWriter::resetAndLimit(const std::string &v) {
  if (b.hasExternalReset) {
    const std::string last = G("lastResetSignal"), initial = G("initialCondition");
    const std::string r = w.fmtPort(b.getInPort("reset").get());
    i << last << " = " << b.initialCondition << ";\n";
    i << initial << " = " << b.initialCondition << ";\n";
    m << "if " << b.fmtOpTable(info, {r, last}) << "\n";
    m << "\t" << v << " = " << initial << ";\n";
    m << "end\n";
    // Stored after the comparison above, which needs the signal of the previous step.
    m << last << " = double(" << r << ");\n";
  }
  // Reaching a limit exactly counts as saturated. With limits -10 and 10, a state of 12 becomes 10
  // and the saturation port gives 1; at -10 it gives -1, and in between 0.
  if (b.limitOutput) {
    const std::string s = b.showSaturationPort ? outPort(1) : std::string();
    m << "\n";
    m << "if " << x << " >= " << b.upperSaturationLimit << "\n"
      << "\t " << x << " = " << b.upperSaturationLimit << "; \n";
    if (b.showSaturationPort)
      m << "\t " << s << " = 1; \n";
    m << "elseif " << x << "  <= " << b.lowerSaturationLimit << "\n"
      << "\t " << x << " = " << b.lowerSaturationLimit << "; \n";
    if (b.showSaturationPort)
      m << "\t " << s << " = -1; \n"
        << "else"
        << "\n"
        << "\t " << s << " = 0; \n";
    m << "end;\n";
    m << "\n";
  } else if (b.showSaturationPort) {
    m << outPort(1) << " = 0;\n";
    m << "\n";
  } else {
    m << "\n";
  }
}

void CIntegratorWriter::afterUpdate() {
  if (!b.splitParts.empty())
    message("WARNING: Discontinuities detected within algebraic loop(s), may have trouble "
            "solving");
}

// The backward Euler update of the block's setting, with the output after it.
void CIntegratorWriter::backwardEulerUpdate() {
  // With setting 1 the step at the start time is skipped, so the first output comes from the
  // initial state. Later steps integrate before the output: state 2, gain 1, period 0.1 and input
  // 5 give 2.5 in the same step.
  if (b.initialConditionSetting == 1) {
    m << fill("if (%s > %s) \n", {M("time"), M("time_start")});
    m << fill("\t%s = %s + %s * %s * %s; \n", {x, x, K, T(), u});
    m << "end\n";
  }
  resetAndLimit(x);
  if (b.initialConditionSetting != 1)
    m << fill(E1, {x, x, K, T(), u});
  m << y << " = " << x << ";\n";
  afterUpdate();
}

void CIntegratorWriter::outputHead() {
  // With period 1 the update adds gain times input per step. This has to precede the equations and
  // the inherited sample time warning in write(), both of which read sampleTime.
  if (b.integratorMethodKind == 1)
    b.sampleTime = 1; // accumulation: also for the later update part
  else if (b.integratorMethodKind == 2)
    message("WARNING: Integrator method not supported: " + b.blockType);
  // An external initial value is not available to the init code, so the state starts as 0 and is
  // replaced in the step code at the start time, before the output equation reads it.
  if (!b.internalInitialCondition) {
    const std::string initial = G("initialCondition");
    m << initial << " = " << w.fmtPort(b.getInPort("init").get()) << ";\n";
    m << fill("if (%s == %s)\n\t%s = %s;\nend\n", {M("time"), M("time_start"), x, initial});
    i << x << " = 0"
      << ";\n";
  } else {
    i << x << " = " << b.initialCondition << ";\n";
  }
  m << "\n";
}

// False when the block is done (a backward Euler update written here).
bool CIntegratorWriter::outputEquation() {
  const int32_t setting = b.initialConditionSetting;
  if (setting == 2) {
    message("ERROR: Feature not supported: " + b.blockType);
    return true;
  }
  if (setting != 0 && setting != 1) {
    message("ERROR: InitialCondition for '" + b.blockType + "' not supported");
    return true;
  }
  switch (method()) {
  case FE:
    resetAndLimit(x);
    m << y << " = " << x << ";\n";
    break;
  case BE:
    // Without the update part nothing is written here, and updateEquation later writes the state
    // and the output together. With it, both are written now, and returning false keeps write()
    // from integrating a second time.
    if (!info.updatePart)
      break;
    backwardEulerUpdate();
    return false;
  case TR:
    // The output is half a step ahead of the state, which stays unchanged. With state 2, gain 1,
    // period 0.1 and input 4 the output is 2.2, and the update part then moves the state to 2.4.
    if (setting == 0) {
      resetAndLimit(x);
      m << fill(E2, {y, x, K, T(), u});
      m << "\n";
      break;
    }
    m << fill("if (%s == %s) \n", {M("time"), M("time_start")});
    m << fill("\t %s = %s; \n", {y, x});
    m << "else\n";
    m << fill("\t%s = %s + %s * %s/2 * %s; \n", {y, x, K, T(), u});
    m << "end\n";
    break;
  default:
    message("ERROR: Integrator method not supported! " + b.blockType);
    break;
  }
  return true;
}

void CIntegratorWriter::updateEquation() {
  const int32_t setting = b.initialConditionSetting;
  if (setting == 2) {
    message("ERROR: Feature not supported: " + b.blockType);
    return;
  }
  if (setting != 0 && setting != 1) {
    message("ERROR: InitialCondition for '" + b.blockType + "' not supported");
    return;
  }
  switch (method()) {
  // The state moves on after the output was taken from it, so the input affects the output one
  // step later.
  case FE:
    m << fill(E1, {x, x, K, T(), u});
    return;
  case BE:
    backwardEulerUpdate();
    return;
  case TR:
    if (setting == 0) {
      m << x << " = " << x << " + " << K << " * " << T() << " * " << u << ";\n";
    } else {
      // The output already contains the first half step, so the state is the output plus the
      // second half: 2.2 + 0.2 = 2.4 in the numbers above. A reset therefore has to change y, and
      // the output part must have run before.
      resetAndLimit(y);
      m << fill(E2, {x, y, K, T(), u});
    }
    afterUpdate();
    return;
  default:
    message((setting == 0 ? "Error" : "ERROR") +
            std::string(": Integrator method not supported! ") + b.blockType);
    return;
  }
}

void CIntegratorWriter::write() {
  // The state port shows the state as it stands before this call's equations change it.
  if (info.statePart)
    m << w.fmtPort(b.statePort.get()) << " = " << x << ";\n";
  if (info.outputPart)
    outputHead();
  if (b.sampleTime == -1.0)
    message("WARNING: SampleTime (Inherited) not supported yet " + b.blockType);
  if (b.integratorMethod == 6)
    message("ERROR: Integrator method not supported" + b.blockType);
  if (info.outputPart && !outputEquation())
    return;
  if (info.updatePart)
    updateEquation();
}

} // namespace

void CPassOutput::outDiscreteIntegrator(CBlock &block, SOutBlockInfo &info) {
  CIntegratorWriter(*this, static_cast<MdlTree::CBlockDiscreteIntegrator &>(block), info).write();
}
