function [p, q] = g(a, b)
  p = a($); q = b(:, $-1);
endfunction
function [] = h
return
endfunction
