#--- p4.m
function p4
if strcmp(names{3}, 'abc')
disp(1)
end
end
