% Checks the functions written by convert2m (main.m, edges.m) value by value.
1;
function check(name, cond)
  if cond
    printf('ok %s\n', name);
  else
    printf('FAIL %s\n', name);
  end
end
function r = same(a, b)
  r = strcmp(class(a), class(b)) && isequal(size(a), size(b)) && isequaln(a, b);
end
warning('off', 'all');
v = main();
check('main.a', same(v.a, 5));
check('main.b', same(v.b, true));
check('main.m', same(v.m, [1 2; 3 4]));
check('main.s', same(v.s, 'hi'));
check('main.t', isstruct(v.t) && same(v.t.u, 7));
check('main.v', same(v.v, int8([1 -2])));
check('main.x', same(v.x, reshape(1:8, [2 2 2])));
e = edges();
check('edges.c', same(e.c, ['a' char(9) 'b']));
check('edges.d', same(e.d, [0.1 1/3 -0 NaN Inf -Inf 4.9e-324 1.7976931348623157e308 123456789012345678]));
check('edges.negzero', signbit(e.d(3)));
check('edges.e', same(e.e, []));
f = typecast(e.f(:)', 'uint32');
check('edges.f', strcmp(class(e.f), 'single') && isequal(f, uint32([1036831949 1266679808 2139095039 1])));
big = int64(2)^53 + int64(1);
check('edges.i', same(e.i, [intmin('int64') big int64(-5) intmax('int64')]));
check('edges.k', same(e.k, int16([])));
check('edges.n', same(e.n, uint32([4294967295; 0])));
check('edges.q', same(e.q, 'it''s'));
check('edges.u', same(e.u, [intmax('uint64'); uint64(2)^53 + uint64(1)]));
check('edges.w', same(e.w, ['ab'; 'cd']));
printf('done\n');
