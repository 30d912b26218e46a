function r = g(a, b)
r = a + b;
end
