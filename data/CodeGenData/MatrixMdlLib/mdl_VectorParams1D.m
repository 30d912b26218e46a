function y = mdl_VectorParams1D(x)
% A parameter marked one-dimensional is used as a column vector.
y = x(:);
end
