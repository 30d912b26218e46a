% Stand-in for MATLAB Coder: puts prepared results where MATLAB Coder would
% and logs each run. Runs in the work directory.
fixture = fullfile($codegendir, 'fixture');
result = $subdir2;
args = $args;
log = fopen(fullfile($codegendir, 'stub.log'), 'a');
fprintf(log, 'run %s %s %s %d\n', $mfile1, $mfile2, $subdir1, numel(args));
fclose(log);
if exist(fullfile($codegendir, 'fail.flag'), 'file')
  save('errorInfo.mat', 'result');
end
if ~exist(result, 'dir')
  mkdir(result);
end
files = {'foo.c', 'foo.h', 'rtwtypes.h', 'codeInfo.json'};
for k = 1:numel(files)
  copyfile(fullfile(fixture, files{k}), fullfile(result, files{k}));
end
text = fileread(fullfile(fixture, 'buildInfo.json.in'));
text = strrep(text, '@ROOT@', fullfile(pwd, fixture, 'root'));
fid = fopen(fullfile(result, 'buildInfo.json'), 'w');
fprintf(fid, '%s', text);
fclose(fid);
fid = fopen(fullfile(result, 'depInfo.json'), 'w');
fprintf(fid, '["%s"]\n', fullfile(pwd, $mfile2));
fclose(fid);
