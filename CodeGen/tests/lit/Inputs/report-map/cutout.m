s = 1;
if s > 0
	  z = qqq + 1;
end
