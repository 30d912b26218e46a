# For each line of the case file: compiles a program that ends with that
# statement on run-time values and prints how many pi statements of each
# class the "cfg" dump of main holds, after the exit status of the compiler.
cases=$1
work=$2
i=0
while IFS= read -r line; do
  [ -z "$line" ] && continue
  i=$((i + 1))
  d="$work/c$i"
  mkdir -p "$d"
  {
    echo 's = 0; for k = 1:2, s = s + 0.5; end'
    echo 'x = [s, 2*s, 3*s]; n = 4*s; a = s; b = 2*s; c = s; q = 8*s; A = zeros(2, 3) + s;'
    echo "$line"
    echo 'disp(x), disp(n), disp(a + b + c + q), disp(A)'
  } > "$d/main.m"
  (cd "$d" && zqv-codegen --debug=2 --outdir=. main.m > out.txt 2>&1)
  rc=$?
  f="$d/debug_01_cfg_1_main.xml"
  printf '%s => rc=%s pi=%s bound=%s modulo=%s size=%s\n' "$line" "$rc" \
    "$(grep -c 'class="PiStatement"' "$f")" "$(grep -c 'class="PiBoundExpression"' "$f")" \
    "$(grep -c 'class="PiModulo"' "$f")" "$(grep -c 'class="PiSize"' "$f")"
done < "$cases"
