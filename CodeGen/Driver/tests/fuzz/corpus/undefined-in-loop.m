for m = 3:5, seg = sig(k:k+n); end
