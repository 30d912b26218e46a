// c
/* block
 */ x = 1; /*ZQV~:*/ y
//ZQV?: z = 2 ...
 + 3
