y = early_f(4);
disp(y);

function y = early_f(x)
  y = 0;
  if x > 2
    y = 1;
    return;
  end
  y = x;
end
