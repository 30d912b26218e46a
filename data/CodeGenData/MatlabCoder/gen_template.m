% Generates the C code of one function with MATLAB Coder and describes the
% result for zqv-codegen, which fills in the $-placeholders and runs this
% script in its work directory (through simbridge64).
%
% The result folder receives the generated C files and three descriptions:
% codeInfo.json (ports and entry function), buildInfo.json (sources,
% include folders and the MATLAB installation) and depInfo.json (the files
% the generation depended on). A failure leaves errorInfo.mat in the work
% directory.
result = $subdir2;
if exist('errorInfo.mat', 'file')
  delete('errorInfo.mat');
end
try
  cfg = coder.config('lib');
  cfg.GenCodeOnly = true;
  cfg.GenerateReport = false;
  cfg.FilePartitionMethod = 'MapMFileToCFile';
  addpath($codegendir);
  codegen('-config', cfg, $mfile2, '-args', $args, '-d', result);
  zqv_coder_describe(result, fullfile(pwd, $mfile2));
catch err
  save('errorInfo.mat', 'err');
  disp(getReport(err));
end

% Note: this template needs MATLAB with MATLAB Coder. GNU Octave has no
% MATLAB Coder, so it cannot run in the project's own tests; they name a
% stand-in template with zqv_func_matlabcoder('GenTemplate', ...).
