function y = zqv_undef_weak()
  % Test stand-in of the compiler's built-in: an undefined value shows as NaN.
  y = NaN;
end
