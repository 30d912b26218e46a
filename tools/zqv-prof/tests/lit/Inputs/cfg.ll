; Hand-written CFG shapes: weighted and unweighted branches, a switch,
; a function without profile, unnamed blocks, phi nodes and debug calls.
define i32 @f(i1 %c, i32 %x) !prof !10 !dbg !20 {
entry:
  call void @llvm.dbg.declare(metadata i32 %x, metadata !23, metadata !DIExpression()), !dbg !24
  br i1 %c, label %then, label %else, !prof !11, !dbg !24
then:
  call void @llvm.dbg.value(metadata i32 %x, metadata !23, metadata !DIExpression()), !dbg !24
  call void @llvm.dbg.label(metadata !25), !dbg !24
  br label %join
else:
  br label %join
join:
  %r = phi i32 [ 1, %then ], [ 2, %else ]
  ret i32 %r, !dbg !24
}

define void @g(i1 %c, i32 %k) {
entry:
  br i1 %c, label %a, label %b, !prof !12
a:
  br label %a2
a2:
  ret void
b:
  switch i32 %k, label %other [ i32 0, label %zero
                                i32 1, label %zero ]
zero:
  ret void
other:
  ret void
}

define void @u1(i1 %c) {
  br i1 %c, label %1, label %2
1:
  br label %2
2:
  ret void
}

define void @u2() {
  br label %1
1:
  ret void
}

declare void @ext()
declare void @llvm.dbg.declare(metadata, metadata, metadata)
declare void @llvm.dbg.value(metadata, metadata, metadata)
declare void @llvm.dbg.label(metadata)

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!2}

!0 = distinct !DICompileUnit(language: DW_LANG_C99, file: !1, producer: "hand", isOptimized: false, runtimeVersion: 0, emissionKind: FullDebug)
!1 = !DIFile(filename: "cfg.c", directory: "/src")
!2 = !{i32 2, !"Debug Info Version", i32 3}
!10 = !{!"function_entry_count", i64 100}
!11 = !{!"branch_weights", i32 30, i32 70}
!12 = !{!"branch_weights", i32 5, i32 7}
!20 = distinct !DISubprogram(name: "f", scope: !1, file: !1, line: 1, type: !21, scopeLine: 1, spFlags: DISPFlagDefinition, unit: !0, retainedNodes: !22)
!21 = !DISubroutineType(types: !22)
!22 = !{}
!23 = !DILocalVariable(name: "x", arg: 2, scope: !20, file: !1, line: 1, type: !26)
!24 = !DILocation(line: 3, column: 7, scope: !20)
!25 = !DILabel(scope: !20, name: "here", file: !1, line: 2)
!26 = !DIBasicType(name: "int", size: 32, encoding: DW_ATE_signed)
