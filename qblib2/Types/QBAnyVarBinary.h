// Binary form of a CQBAnyVar tree: every element starts with its type byte;
// scalars carry their payload length, containers end with 0x80, so readers
// can skip what they do not know.
#pragma once

#include "qblib2/Types/DataStream.h"
#include "qblib2/Types/QBAnyVar.h"

// Containers nested deeper than this are refused by the readers (the tree
// and its later recursive uses stay within the call stack).
const int kQBSerializeMaxDepth = 512;

void QBSerialize(CDataStream &out, const CQBAnyVar &value);
void QBSerialize(CDataStreamParse &in, CQBAnyVar &value);
// Skips the rest of an element whose type byte has already been read.
void QBSerializeUnknown(unsigned char type, CDataStreamParse &in);
