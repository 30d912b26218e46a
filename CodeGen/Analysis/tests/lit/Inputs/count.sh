# Prints, for each dump file given, its phase and how many nodes of the four
# control-flow and SSA classes it holds.
for f in "$@"; do
  printf '%s bb=%s edge=%s phi=%s pi=%s piloopend=%s\n' "$(basename "$f" .xml)" \
    "$(grep -c 'class="BasicBlock"' "$f")" "$(grep -c 'class="CtrlFlowEdge"' "$f")" \
    "$(grep -c 'class="PhiStatement"' "$f")" "$(grep -c 'class="PiStatement"' "$f")" \
    "$(grep -c 'class="PiLoopEnd"' "$f")"
done
