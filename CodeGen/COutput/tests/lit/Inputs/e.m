% nothing to compute
