% Source of octave_output.txt:
%   octave --no-gui --norc -q examples/octave_output.m > examples/octave_output.txt
A = [1.5 -2 0.25; 3 4.125 -0.5]
z = [1+2i, 3-4.5i]
e = zeros(0, 3)
x = 1:24
y = -0
