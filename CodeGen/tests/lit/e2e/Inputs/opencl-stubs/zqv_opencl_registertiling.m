% No-op stand-in of the zqv-codegen pragma: tile sizes of the next OpenCL
% loop nest.
function zqv_opencl_registertiling(varargin)
end
