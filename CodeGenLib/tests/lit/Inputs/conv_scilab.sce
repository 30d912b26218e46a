// The Scilab conversions of the values of conv_values.txt, as conv.c prints them.
v = [%nan %inf -%inf fscanfMat('conv_values.txt')];
// Beyond the int32 range Scilab's own result is the machine's, not a rule.
v = v(isnan(v) | isinf(v) | abs(v) < 2^31);
t = ['int8', 'int16', 'int32', 'uint8', 'uint16', 'uint32'];
c = ['i8', 'i16', 'i32', 'u8', 'u16', 'u32'];
for k = 1:size(t, '*')
  mprintf('wrap %s:', c(k));
  for x = v
    execstr('y = ' + t(k) + '(x);');
    mprintf(' %.0f', double(y));
  end
  mprintf('\n');
end
