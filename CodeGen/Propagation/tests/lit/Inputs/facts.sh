# For each line of the case file: compiles a program that draws n at run
# time and then runs that line, and prints the line with the compiler's exit
# status and its first diagnostic, if any.
cases=$1
work=$2
i=0
while IFS= read -r line; do
  [ -z "$line" ] && continue
  i=$((i + 1))
  d="$work/c$i"
  mkdir -p "$d"
  printf 'n = round(rand()*100);\n%s\n' "$line" > "$d/main.m"
  (cd "$d" && zqv-codegen --outdir=. main.m > out.txt 2>&1)
  rc=$?
  msg=$(grep -m1 -o '[EWF][0-9]\{5\} [A-Za-z]*: .*\|Assertion failed.*' "$d/out.txt")
  printf '%s => rc=%s %s\n' "$line" "$rc" "$msg"
done < "$cases"
