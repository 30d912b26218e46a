% No-op stand-in of the zqv-codegen pragma: marks the next loop nest as an
% OpenCL kernel.
function zqv_opencl()
end
