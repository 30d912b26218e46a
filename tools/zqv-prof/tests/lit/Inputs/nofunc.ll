; Declarations and globals only: nothing to list.
@g = global i32 1
declare void @ext(i32)
