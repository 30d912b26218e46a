# Builds the C that compile-all.sh wrote for each named program under $1 with
# gcc and runs it; prints the build status and the program's output.
out=$1
shift
for p in "$@"; do
  cd "$out/$p" || exit 1
  gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -o prog ./*.c -lm > gcc.txt 2>&1
  echo "$p gcc=$?"
  cat gcc.txt
  [ -x prog ] && ./prog
done
