# Compiles each named program of Inputs in a folder of its own under $1 with
# every dump, and prints its exit status and any assertion message.
out=$1
shift
for p in "$@"; do
  mkdir -p "$out/$p" && cp "$(dirname "$0")/$p.m" "$out/$p/$p.m" && cd "$out/$p" || exit 1
  zqv-codegen --debug=2 --outdir=. "$p.m" > out.txt 2>&1
  echo "$p exit=$?"
  grep -h 'Assertion failed' out.txt || true
done
