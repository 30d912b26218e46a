#pragma once
// The character-set conversion lives with the string types, which need it:
// qblib2/Types/Charset.h. This name stays for the includes not yet moved.
#include "qblib2/Types/Charset.h"
