disp('before the error')
error("boom")
disp('never printed')
