; An endless loop of unweighted unconditional branches in a function that
; has an entry count.
define void @spin(i1 %c) !prof !0 {
entry:
  br i1 %c, label %loop, label %done, !prof !1
loop:
  br label %loop2
loop2:
  br label %loop
done:
  br label %after
after:
  ret void
}
!0 = !{!"function_entry_count", i64 9}
!1 = !{!"branch_weights", i32 1, i32 8}
