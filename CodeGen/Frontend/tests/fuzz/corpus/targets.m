[a, b] = size(x)
y = {1, 'it''s'}
