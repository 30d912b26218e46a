% Every line needs one of the scanner's decisions.
a = [1 2];
b = [3 4];
endx = 5;
x = [1 -2];
x = [1 - 2];
x = [1 -	2];
x = [a' b'];
x = [1 (2)];
x = [a (1)];
x = [a endx];
x = {1, 2};
x = f(a -b);
x = 1.5e3i + 2i;
x = 'it''s';
%ZQV?: y = 3;
x = a ... a continuation
  + b;
x = [1 ...
-2];
x = [1 2
3 4];
x = 1. + 1.e3i;
x = a.' * b'';
x = 1.*2 + 1./2;
%{
x = (
%}
x = 1d3;	% tab before the comment
x = [0 .5 1];
% The local functions are parsed and resolved like the rest, though
% nothing calls g.
function y = f(v)
y = v;
end
function g(s, c)
x = s.f(end, :) + c{end};
end
