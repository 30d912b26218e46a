% Reads m.zqvdat as a foreign reader would and writes oct.zqvdat.
f = fopen('m.zqvdat', 'r');
magic = char(fread(f, 4, 'uchar', 0, 'ieee-be')');
hdr = fread(f, 18, 'uint32', 0, 'ieee-be');
n = hdr(2);
dims = hdr(3:2+n)';
x = reshape(fread(f, prod(dims), 'double', 0, 'ieee-le'), dims);
fclose(f);
printf('magic %s\n', magic);
printf('type %d ndims %d dims %s\n', hdr(1), n, num2str(dims));
printf('equal %d\n', isequal(x, [1 2 3; 4 5 6]));
y = [0.5 -2 7 10; 1e300 4 8 11; 3 5 9 12];
f = fopen('oct.zqvdat', 'w');
fwrite(f, 'ZQV0', 'uchar');
fwrite(f, [2048 2 size(y) zeros(1, 14)], 'uint32', 0, 'ieee-be');
fwrite(f, y(:), 'double', 0, 'ieee-le');
fclose(f);
printf('written\n');
