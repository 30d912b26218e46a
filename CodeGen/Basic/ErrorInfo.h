// The numbered diagnostics of zqv-codegen. All descriptions are kept in
// Error.cpp, so that every one of them is linked into every program (the
// LaTeX list names them all) and none can be registered twice by accident.
#pragma once

#include "CodeGen/Basic/Error.h"

// The definition has to see this header: a const object at namespace scope has internal linkage
// unless an earlier declaration says extern, and the name would then not be found by the linker.
// Type, id, level and text are given only at the definition, so a change there reaches every place
// that raises the diagnostic without a change here.
extern const QTVError::CStaticInfo ErrorInfo_IncompatibleDataType;
extern const QTVError::CStaticInfo ErrorInfo_DivScalar;
extern const QTVError::CStaticInfo ErrorInfo_InvalidParamCount;
extern const QTVError::CStaticInfo ErrorInfo_MulConsCheck;
extern const QTVError::CStaticInfo ErrorInfo_MulInconsMatrix;
extern const QTVError::CStaticInfo ErrorInfo_MulHypermatrix;
extern const QTVError::CStaticInfo ErrorInfo_TransHyper;
extern const QTVError::CStaticInfo ErrorInfo_MulRef;
extern const QTVError::CStaticInfo ErrorInfo_VarFuncNotDef;
extern const QTVError::CStaticInfo ErrorInfo_UnknownConstant;
extern const QTVError::CStaticInfo ErrorInfo_InvalidLValue;
extern const QTVError::CStaticInfo ErrorInfo_MultiLValue;
extern const QTVError::CStaticInfo ErrorInfo_VarFixedSize;
extern const QTVError::CStaticInfo ErrorInfo_VarDimMismatch;
extern const QTVError::CStaticInfo ErrorInfo_MatrixOpScalar;
// A description needs static storage duration. CError::SInfo keeps only a pointer to it, Deferred
// can hold that pointer until PrintStatus runs, and the registry hands out pointers as well.
// CStaticInfo cannot be copied, so code passes these objects by reference and their addresses stay
// unique.
extern const QTVError::CStaticInfo ErrorInfo_ParamConst;
extern const QTVError::CStaticInfo ErrorInfo_ParamInvalid;
extern const QTVError::CStaticInfo ErrorInfo_InvalidChar;
extern const QTVError::CStaticInfo ErrorInfo_GlobalTwice;
extern const QTVError::CStaticInfo ErrorInfo_GlobalAmbiguous;
extern const QTVError::CStaticInfo ErrorInfo_VarSize;
extern const QTVError::CStaticInfo ErrorInfo_DiffDataType;
extern const QTVError::CStaticInfo ErrorInfo_BreakContinueOutsideLoop;
extern const QTVError::CStaticInfo ErrorInfo_UnexpetedEnd;
extern const QTVError::CStaticInfo ErrorInfo_ParamVar;
extern const QTVError::CStaticInfo ErrorInfo_ParamStr;
extern const QTVError::CStaticInfo ErrorInfo_InvalidParamOutCount;
extern const QTVError::CStaticInfo ErrorInfo_InvalidParamInCount;
extern const QTVError::CStaticInfo ErrorInfo_BinScalar;
// The CStaticInfo constructor is not constexpr, so these objects are built during dynamic
// initialization. A static initializer in another source file must not read one, because the order
// between source files is not fixed.
extern const QTVError::CStaticInfo ErrorInfo_NoteDebug;
extern const QTVError::CStaticInfo ErrorInfo_ParamSize;
extern const QTVError::CStaticInfo ErrorInfo_ArrayAccessEqual;
extern const QTVError::CStaticInfo ErrorInfo_FuncDeprecated;
extern const QTVError::CStaticInfo ErrorInfo_VarUnused;
extern const QTVError::CStaticInfo ErrorInfo_VarReadWrite;
extern const QTVError::CStaticInfo ErrorInfo_FuncAlreadyDeclared;
extern const QTVError::CStaticInfo ErrorInfo_AssignLeftDimScalar;
extern const QTVError::CStaticInfo ErrorInfo_AssignRightDimScalar;
extern const QTVError::CStaticInfo ErrorInfo_AssignDimCheck;
extern const QTVError::CStaticInfo ErrorInfo_AssignDimNotEqual;
extern const QTVError::CStaticInfo ErrorInfo_AssignDimNoMatch;
extern const QTVError::CStaticInfo ErrorInfo_DataTypeInfo;
extern const QTVError::CStaticInfo ErrorInfo_ParamDataType;
extern const QTVError::CStaticInfo ErrorInfo_InvalidProfileData;
extern const QTVError::CStaticInfo ErrorInfo_StmtOutsideFunc;
// Nothing in a declaration shows which `$name` placeholders a text has, so a caller must take the
// names from the definition. The two-argument Raise passes an empty SAttr and thus supplies no
// values. SAttr keeps one value per name: adding the same name twice leaves the second value.
extern const QTVError::CStaticInfo ErrorInfo_Syntax;
extern const QTVError::CStaticInfo ErrorInfo_FileNotFound;
extern const QTVError::CStaticInfo ErrorInfo_ParamDataTypeStr;
extern const QTVError::CStaticInfo ErrorInfo_FuncAssignComplexity;
extern const QTVError::CStaticInfo ErrorInfo_ExpectingScalar;
extern const QTVError::CStaticInfo ErrorInfo_SameResult;
extern const QTVError::CStaticInfo ErrorInfo_FPCpp;
extern const QTVError::CStaticInfo ErrorInfo_Recursion;
extern const QTVError::CStaticInfo ErrorInfo_SizeSideEffects;
extern const QTVError::CStaticInfo ErrorInfo_InvalidFuncCall;
extern const QTVError::CStaticInfo ErrorInfo_MainParam;
extern const QTVError::CStaticInfo ErrorInfo_BinNumDimMismatch;
extern const QTVError::CStaticInfo ErrorInfo_BinDimMismatch;
// Raise takes no severity; it belongs to the description. A message needed with two severities
// therefore takes two objects, each with its own id.
extern const QTVError::CStaticInfo ErrorInfo_BinDimMismatchWarn;
extern const QTVError::CStaticInfo ErrorInfo_ForLoopVar;
extern const QTVError::CStaticInfo ErrorInfo_AssertNotConst;
extern const QTVError::CStaticInfo ErrorInfo_LibSideEffects;
extern const QTVError::CStaticInfo ErrorInfo_DecisionNotUsed;
extern const QTVError::CStaticInfo ErrorInfo_StructCopy;
extern const QTVError::CStaticInfo ErrorInfo_FuncMissingInFile;
extern const QTVError::CStaticInfo ErrorInfo_Permute;
extern const QTVError::CStaticInfo ErrorInfo_Assert;
extern const QTVError::CStaticInfo ErrorInfo_SeeReport;
extern const QTVError::CStaticInfo ErrorInfo_WorstCase;
extern const QTVError::CStaticInfo ErrorInfo_MissingWorstCase;
extern const QTVError::CStaticInfo ErrorInfo_NotEnoughInParam;
extern const QTVError::CStaticInfo ErrorInfo_ArrayAccessLogical;
extern const QTVError::CStaticInfo ErrorInfo_PreExecutionLimit;
extern const QTVError::CStaticInfo ErrorInfo_CommandFailed;
extern const QTVError::CStaticInfo ErrorInfo_ExpSizeNote;
extern const QTVError::CStaticInfo ErrorInfo_InstantiatedBy;
extern const QTVError::CStaticInfo ErrorInfo_FuncNotDef;
extern const QTVError::CStaticInfo ErrorInfo_FileCannotWrite;
extern const QTVError::CStaticInfo ErrorInfo_DirNotFound;
extern const QTVError::CStaticInfo ErrorInfo_MatlabCoderDataType;
extern const QTVError::CStaticInfo ErrorInfo_VarStructNameAlreadySet;
extern const QTVError::CStaticInfo ErrorInfo_VarStructNameMultipleUse;
extern const QTVError::CStaticInfo ErrorInfo_MatlabCoderFailure;
// A new diagnostic needs a declaration here, a definition and an unused id, since FinishRegistry
// aborts on an id registered twice. Level is stored as the declared level plus one: a declared 1
// is kept as 2, the same number as the defaults of WarningLevel and NoteLevel.
extern const QTVError::CStaticInfo ErrorInfo_CellNotSupported;
// A construct of the language that the compiler does not build yet.
extern const QTVError::CStaticInfo ErrorInfo_NotSupportedYet;
// A constant index outside the constant extent of the array it reads.
extern const QTVError::CStaticInfo ErrorInfo_IndexExceedsBounds;

namespace CalcFormat {
// The namespace separates only the C++ names. These descriptions have the same type and go into
// the same registry as those above, so an id used outside CalcFormat cannot be used again here.
// The printed id does not show the namespace either: it is made from the type letter and the
// number.
extern const QTVError::CStaticInfo ErrorInfo_FirstNonSingleton;
extern const QTVError::CStaticInfo ErrorInfo_ArrayAccessDimEqual1;
extern const QTVError::CStaticInfo ErrorInfo_InferShape;
extern const QTVError::CStaticInfo ErrorInfo_DimInconsistent;
extern const QTVError::CStaticInfo ErrorInfo_SingleSingleton;
extern const QTVError::CStaticInfo ErrorInfo_WarnDetectSingleton;
extern const QTVError::CStaticInfo ErrorInfo_InferDataType;
} // namespace CalcFormat
