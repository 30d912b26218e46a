% Every line needs one of the scanner's decisions.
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
x = s.f(end, :) + c{end};
x = [0 .5 1];
