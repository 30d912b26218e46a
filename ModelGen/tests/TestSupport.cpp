/*
 * Builds the archive members that the reader tests parse: the block diagram, the list of
 * configuration sets and the one set it names. The diagram is put together in document order from
 * fixed parts, with the caller's system content and block-type defaults inserted as they are, so
 * both must already be well-formed XML. The result maps member names to texts, the form that
 * makeRoot serves.
 */
#include "ModelGen/tests/TestSupport.h"

#include "ModelGen/Reader/MdlTreeConfigSet.h"

namespace MdlTest {

std::map<std::string, std::string> modelMembers(const std::string &system,
                                                const std::string &typeDefaults,
                                                const std::string &solver) {
  std::string model = "<ModelInformation Version=\"1.0\"><Model>";
  // Names and values come from the reader's own table, so an entry added there reaches this model
  // without a change here.
  for (const auto &e : MdlTree::ModelExpectedParams)
    model += std::string("<P Name=\"") + e[0] + "\">" + e[1] + "</P>";
  model += "<SimulationSettings/><ConcurrentExecutionSettings/><ExternalMode/>"
           "<ModelReferenceSettings/><ConfigManagerSettings/><EditorSettings/>"
           "<AnnotationDefaults/><MaskDefaults/><MaskParameterDefaults/>"
           "<Object PropName=\"HDLParams\" ClassName=\"slprops.hdlmdlprops\"/>"
           "<Object PropName=\"BdWindowsInfo\" ClassName=\"Simulink.BDWindowsInfo\"/>";
  model += "<SystemDefaults><P Name=\"Location\">[0, 0, 1, 1]</P><P Name=\"Open\">on</P>"
           "<P Name=\"ZoomFactor\">100</P>";
  for (const char *n : {"TiledPaperMargins", "TiledPageScale", "ModelBrowserVisibility",
                        "ModelBrowserWidth", "PaperOrientation", "PaperPositionMode", "PaperType",
                        "PaperUnits", "ScreenColor", "ShowPageBoundaries"})
    model += std::string("<P Name=\"") + n + "\">x</P>";
  model += "</SystemDefaults><BlockDefaults><P Name=\"Position\">[0, 0, 1, 1]</P>"
           "<P Name=\"ZOrder\">1</P>";
  for (const char *n :
       {"BackgroundColor", "BlockMirror", "BlockRotation", "DropShadow", "FontAngle", "FontName",
        "FontSize", "FontWeight", "NamePlacement", "ShowName"})
    model += std::string("<P Name=\"") + n + "\">x</P>";
  model += "</BlockDefaults><LineDefaults><P Name=\"ZOrder\">1</P>";
  for (const char *n : {"FontAngle", "FontName", "FontSize", "FontWeight"})
    model += std::string("<P Name=\"") + n + "\">x</P>";
  model += "</LineDefaults><BlockParameterDefaults>" + typeDefaults +
           "</BlockParameterDefaults><System>" + system + "</System></Model></ModelInformation>";

  // The solver text becomes the Solver value of the only component, and the run goes from 0 to 1.
  std::string set = "<ConfigSet><Object ClassName=\"Simulink.ConfigSet\">"
                    "<Array PropName=\"Components\" Type=\"Handle\" Dimension=\"1*1\">"
                    "<Object ClassName=\"Simulink.SolverCC\"><P Name=\"Solver\">" +
                    solver +
                    "</P><P Name=\"StartTime\">0</P><P Name=\"StopTime\">1</P>"
                    "<P Name=\"FixedStep\">auto</P>";
  // Taken from the reader's table too, which keeps this list in step with it.
  for (const char *n : MdlTree::SolverIgnoredParams)
    set += std::string("<P Name=\"") + n + "\">x</P>";
  set += "</Object></Array></Object></ConfigSet>";

  // The PartName starts with a slash while the map key of the same member does not. The lookup in
  // makeRoot is exact, so the set is found only under the name without the slash.
  return {{"simulink/blockdiagram.xml", model},
          {"simulink/configSetInfo.xml",
           "<ConfigSetInfo><ConfigSet PartName=\"/simulink/configSet0.xml\" "
           "Active=\"true\"/></ConfigSetInfo>"},
          {"simulink/configSet0.xml", set}};
}

} // namespace MdlTest
