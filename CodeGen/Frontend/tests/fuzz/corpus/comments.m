x = a ... c
 + 2^-1*3 % c
%{
block
%}
%ZQV?: z = s.f(end, :)
