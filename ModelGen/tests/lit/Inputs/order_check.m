function order_check(file, p)
  % Reads the stage matrix and stage times of the written solver back and
  % checks the order conditions of every rooted tree up to order p: the
  % weights applied to the tree's elementary stage weights give 1/density.
  txt = fileread(file);
  a = regexp(txt, 'butcher_ab = (\[[^\]]*\]) \.\*', 'tokens', 'once');
  c = regexp(txt, 'butcher_c = (\[[^\]]*\]) \.\*', 'tokens', 'once');
  T = eval(a{1});
  C = eval(c{1});
  n = rows(T);
  % Row o and entry o describe stage o + 1; the first stage starts at the
  % step's start with nothing combined, the last row holds the weights.
  A = [zeros(1, n); T(1:n-1, :)];
  b = T(n, :);
  nodes = [0; C(1:n-1)(:)];
  trees = cell(p, 1);
  trees{1} = {struct('phi', ones(n, 1), 'gamma', 1)};
  for q = 2:p
    trees{q} = {};
    forests = forests_of(q - 1, 1, flat(trees, q - 1));
    for f = 1:numel(forests)
      phi = ones(n, 1);
      g = q;
      for j = 1:numel(forests{f})
        phi = phi .* (A * forests{f}{j}.phi);
        g = g * forests{f}{j}.gamma;
      end
      trees{q}{end+1} = struct('phi', phi, 'gamma', g);
    end
  end
  ok = max(abs(sum(A, 2) - nodes)) < 1e-12;
  count = 0;
  for q = 1:p
    for j = 1:numel(trees{q})
      ok = ok && abs(b * trees{q}{j}.phi - 1 / trees{q}{j}.gamma) < 1e-12;
      count = count + 1;
    end
  end
  printf('order %d trees %d ok %d\n', p, count, ok);
end

function list = flat(trees, m)
  % The trees of order 1 to m, each with its order, in a fixed sequence.
  list = {};
  for q = 1:m
    for j = 1:numel(trees{q})
      list{end+1} = {q, trees{q}{j}};
    end
  end
end

function F = forests_of(m, first, list)
  % Every multiset of trees of total order m drawn from list(first:end),
  % each multiset once (entries taken in non-decreasing list position).
  F = {};
  if m == 0
    F = {{}};
    return;
  end
  for k = first:numel(list)
    q = list{k}{1};
    if q > m
      continue;
    end
    rest = forests_of(m - q, k, list);
    for j = 1:numel(rest)
      F{end+1} = [{list{k}{2}} rest{j}];
    end
  end
end
