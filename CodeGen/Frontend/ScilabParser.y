/* Scilab grammar: tokens, precedence, expressions, statements and function
   definitions. Generalised LR at two places: a bracketed list at the start
   of a statement is followed both as a matrix and as an assignment target
   until a later token decides, and ".*." has no precedence, so a Kronecker
   product beside another operator keeps both groupings and ends as an
   ambiguity. */
%glr-parser
%define api.prefix {yyscilab_}
%define parse.error verbose
%define parse.trace
%define api.value.type {UMatlabValue}
%locations
%parse-param {SMatrixParserContext &ctx}
%lex-param {SMatrixParserContext &ctx}
%expect 42
%expect-rr 3

%code requires {
#include "CodeGen/Frontend/MatlabParserValue.h"
#include "CodeGen/Frontend/MatrixParserContext.h"
}

%code {
#include <string>

#include "CodeGen/Frontend/ConditionShortCircuit.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/Frontend/StatementActions.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
using ParserActions::EScalarOp;

void yyscilab_error(SMatrixParserContext &ctx, const char *msg);

namespace {
TValueBoxes<MatlabExpPtr> ExpBoxes;
TValueBoxes<MatlabStmtPtr> StmtBoxes;
MatlabExpPtr *E(MatlabExpPtr e) { return ExpBoxes.make(std::move(e)); }
MatlabStmtPtr *S(MatlabStmtPtr s) { return StmtBoxes.make(std::move(s)); }
template <class T> T take(T *p) {
  T v = std::move(*p);
  delete p;
  return v;
}
MatlabExpPtr take(MatlabExpPtr *p) { return ExpBoxes.take(p); }
MatlabStmtPtr take(MatlabStmtPtr *p) { return StmtBoxes.take(p); }
// A list of one expression, moved in: a list made from braces copies it.
MatlabExpList *listOf(MatlabExpPtr *p) {
  auto *l = new MatlabExpList;
  l->push_back(take(p));
  return l;
}
std::string takeText(std::string *p) { return yy_context->TextBoxes.take(p); }

// The file of the positions made: the context's name, taken when the parse
// starts rather than looked at once per node.
CPosFile ParseFile;

CPos P(const YYLTYPE &a, const YYLTYPE &b) {
  return CPos(ParseFile, SLineCol(uint64_t(a.first_line), a.first_column),
              SLineCol(uint64_t(b.last_line), b.last_column));
}
CPos P(const YYLTYPE &l) { return P(l, l); }

MatlabExpPtr *binop(const YYLTYPE &loc, EScalarOp op, MatlabExpPtr *a, MatlabExpPtr *b) {
  return E(MatrixOperators::makeop_comp_binary(P(loc), op, take(a), take(b)));
}
MatlabExpPtr *unop(const YYLTYPE &loc, EScalarOp op, MatlabExpPtr *a) {
  return E(MatrixOperators::makeop_comp_unary(P(loc), op, take(a)));
}
template <class T> std::shared_ptr<T> as(MatlabExpPtr *p) {
  return std::static_pointer_cast<T>(*p);
}
std::vector<std::shared_ptr<CExpression>> argList(CArrayFuncExpression &h) {
  std::vector<std::shared_ptr<CExpression>> v;
  for (auto &e : h.Parameter)
    v.push_back(e.ptr());
  h.Parameter.clear();
  return v;
}
std::shared_ptr<CIfStatement> asIf(MatlabStmtPtr *p) {
  return std::static_pointer_cast<CIfStatement>(*p);
}
std::shared_ptr<CFunctionStatement> asFunc(MatlabStmtPtr *p) {
  return std::static_pointer_cast<CFunctionStatement>(*p);
}
void setNames(node_vector_shared_ptr<CExpressionIdentifier> &to, const MatlabExpList &names) {
  for (auto &n : names)
    to.push_back(std::static_pointer_cast<CExpressionIdentifier>(n));
}
// A matrix literal stays a list until the post-parser conversion joins its
// rows (side by side) and the rows (one below the other), as in MATLAB.
MatlabExpPtr *vec(const YYLTYPE &loc, CExpressionVector::EVecType kind, MatlabExpList *l) {
  return E(make_node<CExpressionVector>(P(loc), kind, take(l)));
}
MatlabExpPtr *name(const YYLTYPE &loc, std::string *text, bool isConstant) {
  return E(make_node<CExpressionIdentifier>(P(loc), takeText(text), isConstant));
}
// A call or index of a name: the argument holder takes the name.
MatlabExpPtr *call(const YYLTYPE &loc, MatlabExpPtr *callee, MatlabExpPtr *args) {
  auto a = as<CArrayFuncExpression>(args);
  a->Exp = take(callee);
  a->Pos = P(loc);
  return args;
}
MatlabExpPtr *literal(const YYLTYPE &loc, std::string *text) {
  return E(ParserActions::makeNumericLiteral(P(loc), takeText(text), false));
}
MatlabExpPtr *stringLiteral(const YYLTYPE &loc, std::string *text) {
  return E(make_node<CExpressionString>(P(loc), takeText(text)));
}
// A bracket list spans its brackets.
MatlabExpPtr *bracket(const YYLTYPE &loc, MatlabExpPtr *list) {
  (*list)->Pos = P(loc);
  return list;
}
MatlabExpPtr *transpose(const YYLTYPE &loc, MatlabExpPtr *a) {
  const CPos pos = P(loc);
  return E(MatrixOperators::makeop_transpose(
      pos, MatrixOperators::makeop_comp_unary(pos, ParserActions::Conj, take(a))));
}
MatlabExpPtr *nctranspose(const YYLTYPE &loc, MatlabExpPtr *a) {
  return E(MatrixOperators::makeop_transpose(P(loc), take(a)));
}
MatlabExpList *names1(const YYLTYPE &loc, std::string *name) {
  return new MatlabExpList{make_node<CExpressionIdentifier>(P(loc), takeText(name), false)};
}
} // namespace
}

%token IDENTIFIER STRING_LITERAL CONSTANT CONSTIDENTIFIER
%token ARRAYMUL ARRAYPOW ARRAYDIV ARRAYRDIV KRON LE_OP GE_OP EQ_OP NE_OP SCAND SCOR
%token SPACE IF ELSE ELSEIF WHILE CONTINUE FOR BREAK RETURN END DO THEN
%token FUNCTION TRANSPOSE NCTRANSPOSE CR GLOBAL CLEAR

%left '|'
%left '&'
%left EQ_OP NE_OP '<' '>' LE_OP GE_OP
%left ':'
%left '+' '-'
%left '*' '/' '\\' ARRAYMUL ARRAYDIV ARRAYRDIV
%left UNARY
%token UNARY_NOSPACE
%left '^' ARRAYPOW
%token '(' ')' '[' ']' '.' ',' ';' '~' '$' '='

%type <Text> IDENTIFIER STRING_LITERAL CONSTANT CONSTIDENTIFIER
%type <Exp> identifier_expression index2_expression index_expression
%type <Exp> postfix_expression index_expression_list array_element
%type <Exp> array_list
%type <Exp> expression_no_end expression lvalue_exp lvalue_list
%type <Exp> lvalue
%type <List> array_element2 array_list2
%type <Exp> identifier_list
%type <List> func_ident_list func_return_list
%type <Flag> eostmt
%type <Stmt> statement
%type <Stmt> global_statement clear_statement if_clause elseif_clause else_clause
%type <Stmt> selection_statement while_statement for_statement
%type <Stmt> jump_statement function_identifier function_declare_lhs
%type <Stmt> function_declare function_statement
%type <Block> statement_list script_statement_list

/* Only a parse abandoned after an error that did not end the run leaves
   values on the stack. */
%destructor { delete $$; } <Text> <Exp> <List> <Stmt> <Block>

%start translation_unit
%initial-action { ParseFile = CPosFile(ctx.FileName); }

%%

identifier_expression
  : IDENTIFIER { $$ = name(@$, $1, false); }
  | CONSTIDENTIFIER { $$ = name(@$, $1, true); }
  ;

  /* A name that is neither called nor indexed becomes the expression at
     once: one reduction fewer for every name read as a value. The forms
     before a field's "." are this rule's; elsewhere index_expression's own
     alternatives take them, one reduction fewer again for every name. */
index2_expression
  : IDENTIFIER { $$ = name(@$, $1, false); }
  | CONSTIDENTIFIER { $$ = name(@$, $1, true); }
  | identifier_expression '(' index_expression_list ')' { $$ = call(@$, $1, $3); }
  ;

index_expression
  : IDENTIFIER { $$ = name(@$, $1, false); }
  | CONSTIDENTIFIER { $$ = name(@$, $1, true); }
  | identifier_expression '(' index_expression_list ')' { $$ = call(@$, $1, $3); }
  | index2_expression '.' index_expression {
      $$ = E(make_node<CStructAccess>(P(@$), take($1), take($3), std::string()));
    }
  ;

  /* A transpose's operand. The primary expressions are alternatives of
     this rule itself, and again of expression_no_end for every other use:
     a rule of their own, or this one below every expression, would take
     one more reduction per literal and per name. */
postfix_expression
  : CONSTANT { $$ = literal(@$, $1); }
  | STRING_LITERAL { $$ = stringLiteral(@$, $1); }
  | '(' expression ')' { $$ = unop(@$, ParserActions::Identical, $2); }
  | '[' array_list ']' { $$ = bracket(@$, $2); }
  | index_expression
  | postfix_expression TRANSPOSE { $$ = transpose(@$, $1); }
  | postfix_expression NCTRANSPOSE { $$ = nctranspose(@$, $1); }
  ;

index_expression_list
  : %empty { $$ = E(make_node<CArrayFuncExpression>(CPos())); }
  | expression { $$ = E(make_node<CArrayFuncExpression>(P(@$), take($1))); }
  | index_expression_list ',' expression {
      as<CArrayFuncExpression>($1)->Parameter.push_back(take($3));
      $$ = $1;
    }
  ;

spacecomma
  : SPACE
  | ','
  ;

  /* The elements are expressions of this rule's own: a rule of their own
     would take one more reduction per element. */
array_element2
  : expression_no_end { $$ = listOf($1); }
  | '$' { $$ = new MatlabExpList{make_node<CArrayAccessEndKeyword>(P(@$))}; }
  | array_element2 spacecomma expression_no_end { $1->push_back(take($3)); $$ = $1; }
  | array_element2 spacecomma '$' {
      $1->push_back(make_node<CArrayAccessEndKeyword>(P(@3)));
      $$ = $1;
    }
  ;

array_element
  : array_element2 { $$ = vec(@$, CExpressionVector::Type_Row, $1); }
  ;

array_list_sep
  : ';'
  | CR
  ;

array_list2
  : array_element { $$ = listOf($1); }
  | %empty { $$ = new MatlabExpList; }
  | array_list2 array_list_sep array_element { $1->push_back(take($3)); $$ = $1; }
  | array_list2 array_list_sep
  ;

array_list
  : array_list2 { $$ = vec(@$, CExpressionVector::Type_Column, $1); }
  ;

  /* Ranges and operators are alternatives of this rule itself: a rule of
     their own would take one more reduction per operator. */
expression_no_end
  : CONSTANT { $$ = literal(@$, $1); }
  | STRING_LITERAL { $$ = stringLiteral(@$, $1); }
  | '(' expression ')' { $$ = unop(@$, ParserActions::Identical, $2); }
  | '[' array_list ']' { $$ = bracket(@$, $2); }
  | index_expression
  | postfix_expression TRANSPOSE { $$ = transpose(@$, $1); }
  | postfix_expression NCTRANSPOSE { $$ = nctranspose(@$, $1); }
  | expression ':' expression {
      $$ = E(make_node<CRangeExpression>(P(@$), take($1), take($3)));
    }
  | '-' expression %prec UNARY { $$ = unop(@$, ParserActions::Negate, $2); }
  | '+' expression %prec UNARY { $$ = E(ParserActions::makeUnaryPlus(P(@$), take($2))); }
  | '~' expression %prec UNARY { $$ = unop(@$, ParserActions::LogicalNot, $2); }
  | expression '+' expression { $$ = binop(@$, ParserActions::Add, $1, $3); }
  | expression '-' expression { $$ = binop(@$, ParserActions::Sub, $1, $3); }
  | expression ARRAYMUL expression { $$ = binop(@$, ParserActions::Mul, $1, $3); }
  | expression ARRAYDIV expression { $$ = binop(@$, ParserActions::DivTrunc, $1, $3); }
  | expression ARRAYRDIV expression { $$ = binop(@$, ParserActions::DivTrunc, $3, $1); }
  | expression ARRAYPOW expression { $$ = binop(@$, ParserActions::Pow, $1, $3); }
  | expression EQ_OP expression { $$ = binop(@$, ParserActions::Equal, $1, $3); }
  | expression NE_OP expression { $$ = binop(@$, ParserActions::NotEqual, $1, $3); }
  | expression '<' expression { $$ = binop(@$, ParserActions::Less, $1, $3); }
  | expression '>' expression { $$ = binop(@$, ParserActions::Greater, $1, $3); }
  | expression LE_OP expression { $$ = binop(@$, ParserActions::LessEqual, $1, $3); }
  | expression GE_OP expression { $$ = binop(@$, ParserActions::GreaterEqual, $1, $3); }
  | expression '|' expression { $$ = binop(@$, ParserActions::LogicalOrStrict, $1, $3); }
  | expression '&' expression { $$ = binop(@$, ParserActions::LogicalAndStrict, $1, $3); }
  | expression '*' expression {
      $$ = E(MatrixOperators::makeop_matrixmul(P(@$), take($1), take($3)));
    }
  | expression '/' expression {
      $$ = E(MatrixOperators::makeop_matrixrdiv(P(@$), take($1), take($3)));
    }
  | expression '\\' expression {
      $$ = E(MatrixOperators::makeop_matrixldiv(P(@$), take($1), take($3)));
    }
  | expression '^' expression {
      $$ = E(MatrixOperators::makeop_matrixpow(P(@$), take($1), take($3)));
    }
  | expression KRON expression {
      $$ = E(MatrixOperators::makeop_kronecker(P(@$), take($1), take($3)));
    }
  ;

expression
  : expression_no_end
  | ':' { $$ = E(make_node<CRangeExpressionInfinite>(P(@$))); }
  | '$' { $$ = E(make_node<CArrayAccessEndKeyword>(P(@$))); }
  ;

lvalue_exp
  : index_expression
  ;

lvalue_list
  : lvalue_exp { $$ = E(make_node<CMultiResult>(P(@$), take($1))); }
  | lvalue_list spacecomma lvalue_exp {
      as<CMultiResult>($1)->Results.push_back(take($3));
      (*$1)->Pos = P(@$);
      $$ = $1;
    }
  ;

  /* The single target is this rule's own: one reduction fewer for every
     assignment. */
lvalue
  : index_expression
  | '[' lvalue_list ']' { (*$2)->Pos = P(@$); $$ = $2; }
  ;

  /* "," displays the result as a line end or the end of the file do; only
     ";" silences it. */
eostmt
  : ',' { $$ = true; }
  | ';' { $$ = false; }
  | CR { $$ = true; }
  | YYEOF { $$ = true; }
  ;

do_eostmt
  : DO
  | eostmt
  ;

then_clause
  : eostmt
  | SPACE
  | THEN
  ;

identifier_list
  : identifier_expression { $$ = E(make_node<CArrayFuncExpression>(P(@$), take($1))); }
  | identifier_list identifier_expression {
      as<CArrayFuncExpression>($1)->Parameter.push_back(take($2));
      (*$1)->Pos = P(@$);
      $$ = $1;
    }
  ;

global_statement
  : GLOBAL identifier_list eostmt {
      auto h = as<CArrayFuncExpression>($2);
      delete $2;
      $$ = S(make_node<CGlobalStatement>(P(@$), argList(*h)));
    }
  | GLOBAL '(' index_expression_list ')' eostmt {
      delete $3;
      RaiseError_Syntax(ctx, @1.first_line, @1.first_column,
                        "Global syntax global('x') not supported. Please use global x instead.");
      $$ = nullptr;
    }
  ;

clear_statement
  : CLEAR identifier_list eostmt {
      auto h = as<CArrayFuncExpression>($2);
      delete $2;
      $$ = S(make_node<CClearStatement>(P(@$), argList(*h)));
    }
  | CLEAR '(' index_expression_list ')' eostmt {
      delete $3;
      RaiseError_Syntax(ctx, @1.first_line, @1.first_column,
                        "Clear syntax clear('x') not supported. Please use clear x instead.");
      $$ = nullptr;
    }
  ;

if_clause
  : IF expression_no_end then_clause statement_list {
      auto s = make_ifstatement(P(@$));
      s->AddIf(P(@2), ParserActions::makeBranchCondition(take($2), true), take($4));
      $$ = S(s);
    }
  ;

elseif_clause
  : if_clause
  | elseif_clause ELSEIF expression_no_end then_clause statement_list {
      asIf($1)->AddIf(P(@3), ParserActions::makeBranchCondition(take($3), true), take($5));
      $$ = $1;
    }
  ;

else_clause
  : elseif_clause
  | elseif_clause ELSE statement_list {
      asIf($1)->AddElse(P(@2), take($3));
      $$ = $1;
    }
  ;

selection_statement
  : else_clause END eostmt { (*$1)->Pos = P(@$); $$ = $1; }
  ;

while_statement
  : WHILE expression_no_end do_eostmt statement_list END eostmt {
      $$ = S(make_whilestatement(P(@$), ParserActions::makeBranchCondition(take($2), true),
                                 take($4)));
    }
  ;

for_statement
  : FOR identifier_expression '=' expression do_eostmt statement_list END eostmt {
      $$ = S(make_forstatement(P(@$), P(@3), take($2), take($4), take($6)));
    }
  | FOR '(' identifier_expression '=' expression ')' do_eostmt statement_list END eostmt {
      $$ = S(make_forstatement(P(@$), P(@4), take($3), take($5), take($8)));
    }
  ;

jump_statement
  : BREAK eostmt { $$ = S(make_breakstatement(P(@$))); }
  | CONTINUE eostmt { $$ = S(make_continuestatement(P(@$))); }
  | RETURN eostmt { $$ = S(make_returnstatement(P(@$))); }
  ;

func_ident_list
  : IDENTIFIER { $$ = names1(@$, $1); }
  | func_ident_list ',' IDENTIFIER {
      $1->push_back(make_node<CExpressionIdentifier>(P(@3), takeText($3), false));
      $$ = $1;
    }
  ;

func_return_list
  : IDENTIFIER { $$ = names1(@$, $1); }
  | '[' func_ident_list ']' { $$ = $2; }
  | '[' ']' { $$ = new MatlabExpList; }
  ;

function_identifier
  : IDENTIFIER {
      $$ = S(make_node<CFunctionStatement>(Language_Scilab, P(@$), takeText($1)));
    }
  ;

function_declare_lhs
  : function_identifier
  | function_identifier '(' ')' { (*$1)->Pos = P(@$); $$ = $1; }
  | function_identifier '(' func_ident_list ')' {
      setNames(asFunc($1)->InParams, take($3));
      (*$1)->Pos = P(@$);
      $$ = $1;
    }
  ;

function_declare
  : function_declare_lhs
  | func_return_list '=' function_declare_lhs {
      setNames(asFunc($3)->OutParams, take($1));
      (*$3)->Pos = P(@$);
      $$ = $3;
    }
  ;

function_statement
  : FUNCTION function_declare eostmt statement_list END eostmt {
      auto fs = asFunc($2);
      auto f = fs->Function.ptr();
      MatlabBlockPtr body = take($4);
      silenceResults(*body);
      addStatements(*f, *body);
      f->Body->Pos = body->Pos;
      f->Pos = P(@$);
      $$ = $2;
    }
  ;

  /* Empty lines, assignments and expression statements, by far the most
     frequent, are alternatives of this rule itself: one reduction fewer
     for each. */
  /* A separator of its own is an empty statement, as after "then," or
     "else,". */
statement
  : CR { $$ = nullptr; }
  | ',' { $$ = nullptr; }
  | ';' { $$ = nullptr; }
  | global_statement
  | clear_statement
  | lvalue '=' expression_no_end eostmt {
      auto s = make_parsedassignment(P(@1, @3), take($1), take($3), $4);
      s->Pos = P(@$);
      $$ = S(s);
    }
  | expression_no_end eostmt {
      auto s = make_node<CExpressionStatement>(P(@1), take($1), $2);
      s->Pos = P(@$);
      $$ = S(s);
    }
  | selection_statement
  | for_statement
  | while_statement
  | jump_statement
  | function_statement
  ;

statement_list
  : %empty { $$ = new MatlabBlockPtr(make_node<CBlock>(P(@$))); }
  | statement_list statement {
      if ($2) {
        (*$1)->Statements.push_back(take($2));
      } else {
        delete $2;
      }
      (*$1)->Pos = P(@$);
      $$ = $1;
    }
  ;

  /* The file's own statements go straight into the script's body, with no
     second pass over them to move them there. The block made first keeps
     the id that the nodes after it are numbered from. */
script_statement_list
  : %empty {
      make_node<CBlock>(P(@$));
      $$ = new MatlabBlockPtr(ctx.Container->getDefault()->Body.ptr());
    }
  | script_statement_list statement {
      if ($2)
        (*$1)->Statements.push_back(take($2));
      else
        delete $2;
      $$ = $1;
    }
  ;

translation_unit
  : script_statement_list {
      delete $1;
      auto f = ctx.Container->getDefault();
      f->Pos = P(@$);
      f->Body->Pos = P(@$);
    }
  ;

%%

void yyscilab_error(SMatrixParserContext &ctx, const char *msg) {
  RaiseError_Syntax(ctx, yyscilab_lloc.first_line, yyscilab_lloc.first_column, msg);
}
