if x disp(1), end
x = 1.5e3i + 1j
