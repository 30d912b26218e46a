% Every line needs one of the scanner's decisions.
a = [1 2];
b = [3 4];
endx = 5;
x1 = [1 -2];
x2 = [1 - 2];
x3 = [1 -	2];
x4 = [a' b'];
x5 = [1 (2)];
x6 = [a (1)];
x7 = [a endx];
x8 = f(a -b);
x9 = 1.5e3i + 2i;
x10 = 'it''s';
%ZQV?: y = 3;
x11 = a ... a continuation
  + b;
x12 = [1 ...
-2];
x13 = [1 2
3 4];
x14 = 1. + 1.e3i;
x15 = a.' * b'';
x16 = 1.*2 + 1./2;
%{
x = (
%}
x17 = 1d3;	% tab before the comment
x18 = [0 .5 1];
% The local functions are parsed and resolved like the rest, though
% nothing calls g.
function y = f(v)
y = v;
end
function g(s, c)
x19 = s.f(end, :) + c{end};
end
