function zqv_func_matlabcoder(varargin)
% Octave stand-in for the pragma: nothing to do.
end
