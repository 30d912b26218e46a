# Prints "name count" for every defined function that has a profile entry
# count in a textual IR module.
/^define / {
  if (match($0, /@[A-Za-z0-9_.]+\(/))
    name = substr($0, RSTART + 1, RLENGTH - 2)
  if (match($0, /!prof ![0-9]+/))
    ref[name] = substr($0, RSTART + 6, RLENGTH - 6)
}
/^![0-9]+ = !\{!"function_entry_count", i64 [0-9]+\}/ {
  count = $NF
  sub(/\}/, "", count)
  md[$1] = count
}
END {
  for (n in ref)
    print n, md[ref[n]]
}
