% The MATLAB conversions of the values of conv_values.txt, as conv.c prints them.
v = [NaN Inf -Inf load('conv_values.txt')];
t = {'int8', 'int16', 'int32', 'int64', 'uint8', 'uint16', 'uint32', 'uint64'};
c = {'i8', 'i16', 'i32', 'i64', 'u8', 'u16', 'u32', 'u64'};
for k = 1:numel(t)
  printf('sat %s:', c{k});
  for x = v
    printf(' %s', strtrim(evalc('disp(feval(t{k}, x))')));
  end
  printf('\n');
end
