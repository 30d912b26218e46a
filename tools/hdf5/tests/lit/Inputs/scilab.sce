// Loads the files zqv-hdf5 wrote, prints every variable and saves a copy
// (Scilab's copy shows that the values arrived exactly); then saves
// variables of its own for zqv-hdf5 to read.
function show(f, n)
  load(f);
  execstr("v = " + n + ";");
  s = strcat(string(size(v)), "x");
  if isempty(v) then
    txt = "";
  elseif or(typeof(v) == ["int64", "uint64"]) then
    txt = "(see the saved copy)";
  elseif type(v) == 8 then
    txt = strcat(msprintf("%.0f\n", double(v(:))), " ");
  elseif type(v) == 4 then
    txt = strcat(string(bool2s(v(:)')), " ");
  else
    txt = strcat(string(v(:)'), " ");
  end
  mprintf("%s %s %s: %s\n", n, typeof(v), s, txt);
  execstr(n + " = v;");
  execstr("save(""re_" + n + ".sod"", """ + n + """);");
endfunction
names = ["a", "h", "e", "i8", "u8", "i16", "u16", "i32", "u32", "i64", "u64", "l", "s"];
for n = names
  show(n + ".sod", n);
end
A = [1 2 3; 4 5 6]; B = int16([1 -2; 3 4]); C = [%t %f %t]; H = matrix(1:8, [2 2 2]);
U = uint64(0) - uint64(1); I = int64(2)^60 + int64(1); E = []; D = [0.1 -0 %inf];
save("scisaved.sod", "A", "B", "C", "H", "U", "I", "E", "D");
mprintf("saved\n");
exit;
