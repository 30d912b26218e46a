% The statement forms that parse but that the program cannot keep: the
% global and clear statements, and a cell literal, which is refused once
% the variables are known.
x = 1;
global g h
global u, v = 1;
clear g
c = {1, 'a'; [1 2; 3 4], 5};
