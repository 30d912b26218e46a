function [r1, r2, r3, r4, r5, r6, r7, r8, ...
          r9, r10, r11, r12, r13, r14, r15, r16, ...
          r17, r18, r19, r20, r21, r22, r23, r24, ...
          r25, r26, r27, r28, r29, r30, r31, r32] = _size(x)
% [r1, ..., rn] = size(x) for n from 2 up: the first n-1 results are the
% first extents, the last one the product of the remaining extents; an
% extent beyond the last dimension is 1. n and the number of dimensions are
% known when the function is compiled, so only one branch per result stays.
s = size(x);
n = nargout;
d = numel(s);
r1 = s(1);
if n >= 2
  if d < 2
    r2 = 1;
  elseif n > 2
    r2 = s(2);
  elseif d == 2
    r2 = s(2);
  else
    r2 = s(2);
    for j = 3:d
      r2 = r2 * s(j);
    end
  end
end
if n >= 3
  if d < 3
    r3 = 1;
  elseif n > 3
    r3 = s(3);
  elseif d == 3
    r3 = s(3);
  else
    r3 = s(3);
    for j = 4:d
      r3 = r3 * s(j);
    end
  end
end
if n >= 4
  if d < 4
    r4 = 1;
  elseif n > 4
    r4 = s(4);
  elseif d == 4
    r4 = s(4);
  else
    r4 = s(4);
    for j = 5:d
      r4 = r4 * s(j);
    end
  end
end
if n >= 5
  if d < 5
    r5 = 1;
  elseif n > 5
    r5 = s(5);
  elseif d == 5
    r5 = s(5);
  else
    r5 = s(5);
    for j = 6:d
      r5 = r5 * s(j);
    end
  end
end
if n >= 6
  if d < 6
    r6 = 1;
  elseif n > 6
    r6 = s(6);
  elseif d == 6
    r6 = s(6);
  else
    r6 = s(6);
    for j = 7:d
      r6 = r6 * s(j);
    end
  end
end
if n >= 7
  if d < 7
    r7 = 1;
  elseif n > 7
    r7 = s(7);
  elseif d == 7
    r7 = s(7);
  else
    r7 = s(7);
    for j = 8:d
      r7 = r7 * s(j);
    end
  end
end
if n >= 8
  if d < 8
    r8 = 1;
  elseif n > 8
    r8 = s(8);
  elseif d == 8
    r8 = s(8);
  else
    r8 = s(8);
    for j = 9:d
      r8 = r8 * s(j);
    end
  end
end
if n >= 9
  if d < 9
    r9 = 1;
  elseif n > 9
    r9 = s(9);
  elseif d == 9
    r9 = s(9);
  else
    r9 = s(9);
    for j = 10:d
      r9 = r9 * s(j);
    end
  end
end
if n >= 10
  if d < 10
    r10 = 1;
  elseif n > 10
    r10 = s(10);
  elseif d == 10
    r10 = s(10);
  else
    r10 = s(10);
    for j = 11:d
      r10 = r10 * s(j);
    end
  end
end
if n >= 11
  if d < 11
    r11 = 1;
  elseif n > 11
    r11 = s(11);
  elseif d == 11
    r11 = s(11);
  else
    r11 = s(11);
    for j = 12:d
      r11 = r11 * s(j);
    end
  end
end
if n >= 12
  if d < 12
    r12 = 1;
  elseif n > 12
    r12 = s(12);
  elseif d == 12
    r12 = s(12);
  else
    r12 = s(12);
    for j = 13:d
      r12 = r12 * s(j);
    end
  end
end
if n >= 13
  if d < 13
    r13 = 1;
  elseif n > 13
    r13 = s(13);
  elseif d == 13
    r13 = s(13);
  else
    r13 = s(13);
    for j = 14:d
      r13 = r13 * s(j);
    end
  end
end
if n >= 14
  if d < 14
    r14 = 1;
  elseif n > 14
    r14 = s(14);
  elseif d == 14
    r14 = s(14);
  else
    r14 = s(14);
    for j = 15:d
      r14 = r14 * s(j);
    end
  end
end
if n >= 15
  if d < 15
    r15 = 1;
  elseif n > 15
    r15 = s(15);
  elseif d == 15
    r15 = s(15);
  else
    r15 = s(15);
    for j = 16:d
      r15 = r15 * s(j);
    end
  end
end
if n >= 16
  if d < 16
    r16 = 1;
  elseif n > 16
    r16 = s(16);
  elseif d == 16
    r16 = s(16);
  else
    r16 = s(16);
    for j = 17:d
      r16 = r16 * s(j);
    end
  end
end
if n >= 17
  if d < 17
    r17 = 1;
  elseif n > 17
    r17 = s(17);
  elseif d == 17
    r17 = s(17);
  else
    r17 = s(17);
    for j = 18:d
      r17 = r17 * s(j);
    end
  end
end
if n >= 18
  if d < 18
    r18 = 1;
  elseif n > 18
    r18 = s(18);
  elseif d == 18
    r18 = s(18);
  else
    r18 = s(18);
    for j = 19:d
      r18 = r18 * s(j);
    end
  end
end
if n >= 19
  if d < 19
    r19 = 1;
  elseif n > 19
    r19 = s(19);
  elseif d == 19
    r19 = s(19);
  else
    r19 = s(19);
    for j = 20:d
      r19 = r19 * s(j);
    end
  end
end
if n >= 20
  if d < 20
    r20 = 1;
  elseif n > 20
    r20 = s(20);
  elseif d == 20
    r20 = s(20);
  else
    r20 = s(20);
    for j = 21:d
      r20 = r20 * s(j);
    end
  end
end
if n >= 21
  if d < 21
    r21 = 1;
  elseif n > 21
    r21 = s(21);
  elseif d == 21
    r21 = s(21);
  else
    r21 = s(21);
    for j = 22:d
      r21 = r21 * s(j);
    end
  end
end
if n >= 22
  if d < 22
    r22 = 1;
  elseif n > 22
    r22 = s(22);
  elseif d == 22
    r22 = s(22);
  else
    r22 = s(22);
    for j = 23:d
      r22 = r22 * s(j);
    end
  end
end
if n >= 23
  if d < 23
    r23 = 1;
  elseif n > 23
    r23 = s(23);
  elseif d == 23
    r23 = s(23);
  else
    r23 = s(23);
    for j = 24:d
      r23 = r23 * s(j);
    end
  end
end
if n >= 24
  if d < 24
    r24 = 1;
  elseif n > 24
    r24 = s(24);
  elseif d == 24
    r24 = s(24);
  else
    r24 = s(24);
    for j = 25:d
      r24 = r24 * s(j);
    end
  end
end
if n >= 25
  if d < 25
    r25 = 1;
  elseif n > 25
    r25 = s(25);
  elseif d == 25
    r25 = s(25);
  else
    r25 = s(25);
    for j = 26:d
      r25 = r25 * s(j);
    end
  end
end
if n >= 26
  if d < 26
    r26 = 1;
  elseif n > 26
    r26 = s(26);
  elseif d == 26
    r26 = s(26);
  else
    r26 = s(26);
    for j = 27:d
      r26 = r26 * s(j);
    end
  end
end
if n >= 27
  if d < 27
    r27 = 1;
  elseif n > 27
    r27 = s(27);
  elseif d == 27
    r27 = s(27);
  else
    r27 = s(27);
    for j = 28:d
      r27 = r27 * s(j);
    end
  end
end
if n >= 28
  if d < 28
    r28 = 1;
  elseif n > 28
    r28 = s(28);
  elseif d == 28
    r28 = s(28);
  else
    r28 = s(28);
    for j = 29:d
      r28 = r28 * s(j);
    end
  end
end
if n >= 29
  if d < 29
    r29 = 1;
  elseif n > 29
    r29 = s(29);
  elseif d == 29
    r29 = s(29);
  else
    r29 = s(29);
    for j = 30:d
      r29 = r29 * s(j);
    end
  end
end
if n >= 30
  if d < 30
    r30 = 1;
  elseif n > 30
    r30 = s(30);
  elseif d == 30
    r30 = s(30);
  else
    r30 = s(30);
    for j = 31:d
      r30 = r30 * s(j);
    end
  end
end
if n >= 31
  if d < 31
    r31 = 1;
  elseif n > 31
    r31 = s(31);
  elseif d == 31
    r31 = s(31);
  else
    r31 = s(31);
    for j = 32:d
      r31 = r31 * s(j);
    end
  end
end
if n >= 32
  if d < 32
    r32 = 1;
  elseif n > 32
    r32 = s(32);
  elseif d == 32
    r32 = s(32);
  else
    r32 = s(32);
    for j = 33:d
      r32 = r32 * s(j);
    end
  end
end
end
