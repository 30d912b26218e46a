function zqv_coder_describe(result, mfile)
% Writes codeInfo.json, buildInfo.json and depInfo.json into the result
% folder of a MATLAB Coder run, with the members zqv-codegen reads.
info = load(fullfile(result, 'codeInfo.mat'));
code = struct('Inports', {ports(info.codeInfo.Inports)}, ...
              'Outports', {ports(info.codeInfo.Outports)}, ...
              'OutputFunctions', prototype(info.codeInfo.OutputFunctions(1)));
writeJson(fullfile(result, 'codeInfo.json'), struct('codeInfo', code));

binfo = load(fullfile(result, 'buildInfo.mat'));
b = binfo.buildInfo;
src = arrayfun(@(f) struct('FileName', f.FileName), b.Src.Files, 'UniformOutput', false);
inc = arrayfun(@(p) struct('Value', p.Value), b.Inc.Paths, 'UniformOutput', false);
build = struct('Settings', struct('Matlabroot', b.Settings.Matlabroot), ...
               'Src', struct('Files', {src}), 'Inc', struct('Paths', {inc}));
writeJson(fullfile(result, 'buildInfo.json'), struct('buildInfo', build));

deps = matlab.codetools.requiredFilesAndProducts(mfile);
writeJson(fullfile(result, 'depInfo.json'), cellstr(deps));
end

function list = ports(data)
list = cell(1, numel(data));
for k = 1:numel(data)
  p = data(k);
  impl = struct('Type', type(p.Implementation.Type));
  if isprop(p.Implementation, 'Elements')
    elems = p.Implementation.Elements;
    impl = struct('Elements', {{struct('Type', type(elems(1).Type))}});
  end
  list{k} = struct('GraphicalName', p.GraphicalName, 'Type', type(p.Type), ...
                   'Implementation', impl);
end
end

function s = prototype(fn)
s = struct('Prototype', struct('SourceFile', fn.Prototype.SourceFile));
ret = fn.Prototype.Return;
if ~isempty(ret)
  s.Prototype.ActualReturn = struct('GraphicalName', ret.GraphicalName);
end
end

function s = type(t)
s = struct('Name', t.Name, 'Identifier', t.Identifier);
if isprop(t, 'BaseType')
  s.BaseType = type(t.BaseType);
end
if isprop(t, 'Dimensions')
  s.Dimensions = double(t.Dimensions);
end
if isprop(t, 'WordLength')
  s.WordLength = double(t.WordLength);
end
if isprop(t, 'Signedness')
  s.Signedness = logical(t.Signedness);
end
end

function writeJson(file, value)
fid = fopen(file, 'w');
fprintf(fid, '%s\n', jsonencode(value));
fclose(fid);
end
