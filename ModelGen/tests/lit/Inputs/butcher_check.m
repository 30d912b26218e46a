function butcher_check(file)
  % Reads the stage matrix and stage times of the written solver back and
  % checks that every row before the last sums to its stage time and the
  % last row to 1.
  txt = fileread(file);
  a = regexp(txt, 'butcher_ab = (\[[^\]]*\]) \.\*', 'tokens', 'once');
  c = regexp(txt, 'butcher_c = (\[[^\]]*\]) \.\*', 'tokens', 'once');
  A = eval(a{1});
  C = eval(c{1});
  n = rows(A);
  ok = true;
  for o = 1:n-1
    ok = ok && abs(sum(A(o, :)) - C(o)) < 1e-12;
  end
  ok = ok && abs(sum(A(n, :)) - 1) < 1e-12;
  printf('rows %d ok %d\n', n, ok);
end
