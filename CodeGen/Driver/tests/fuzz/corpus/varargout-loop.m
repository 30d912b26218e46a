#--- p8.m
function [varargout] = p8(varargin)
if nargin == 2 && nargout == 1
for i = 1:size(pts, 1)
end
end
end
