function y = zqv_undef_weak()
  % Test stand-in: a value the code generator leaves undefined.
  y = NaN;
end
