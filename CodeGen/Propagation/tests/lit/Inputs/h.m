function y = h(x)
y = h(x + 1);
end
