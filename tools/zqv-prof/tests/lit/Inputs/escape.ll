; A function name with a quote and a backslash, and an instruction text with
; both (an inline-asm string).
define void @"we\22ird\5Cname"() {
entry:
  call void asm sideeffect "# say \22hi\22 \5C o/", "~{dirflag}"()
  ret void
}
