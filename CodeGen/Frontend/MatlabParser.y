/* MATLAB grammar: tokens, precedence, expressions, statements and function
   definitions. Generalised LR: a bracketed list at the start of a statement
   is followed both as a matrix and as an assignment target until a later
   token decides, and "end" after a branch both as the closing keyword and
   as the start of an expression until the next token decides (the five
   expected shift/reduce conflicts). */
%glr-parser
%define api.prefix {yymatlab_}
%define parse.error verbose
%define parse.trace
%define api.value.type {UMatlabValue}
%locations
%parse-param {SMatrixParserContext &ctx}
%lex-param {SMatrixParserContext &ctx}
%expect 5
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

void yymatlab_error(SMatrixParserContext &ctx, const char *msg);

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
// The lists of bracket rows and their elements, kept with their room once
// a list node took their elements: a row would otherwise take a heap block
// and grow by copying for each element.
std::vector<std::unique_ptr<MatlabExpList>> FreeLists;
MatlabExpList *newList() {
  if (FreeLists.empty())
    return new MatlabExpList;
  MatlabExpList *l = FreeLists.back().release();
  FreeLists.pop_back();
  return l;
}
void dropList(MatlabExpList *l) {
  l->clear();
  // A bound, as for the value boxes: few lists are open at once.
  if (FreeLists.size() < 1024)
    FreeLists.emplace_back(l);
  else
    delete l;
}
// A list of one expression, moved in: a list made from braces copies it.
MatlabExpList *listOf(MatlabExpPtr *p) {
  MatlabExpList *l = newList();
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
MatlabExpPtr *scop(const YYLTYPE &loc, EScalarOp op, MatlabExpPtr *a, MatlabExpPtr *b) {
  return E(MatrixOperators::makeop_binary_shortcircuit(P(loc), op, take(a), take(b)));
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
MatlabExpPtr *vec(const YYLTYPE &loc, CExpressionVector::EVecType kind, MatlabExpList *l) {
  auto v = make_node<CExpressionVector>(P(loc), kind, std::move(*l));
  dropList(l);
  return E(std::move(v));
}
MatlabExpPtr *name(const YYLTYPE &loc, std::string *text) {
  return E(make_node<CExpressionIdentifier>(P(loc), takeText(text), false));
}
MatlabExpPtr *literal(const YYLTYPE &loc, std::string *text, bool imaginary) {
  return E(ParserActions::makeNumericLiteral(P(loc), takeText(text), imaginary));
}
MatlabExpPtr *stringLiteral(const YYLTYPE &loc, std::string *text) {
  return E(make_node<CExpressionString>(P(loc), takeText(text)));
}
MatlabExpPtr *handle(const YYLTYPE &loc, std::string *text) {
  return E(make_node<CFunctionHandle>(P(loc), takeText(text)));
}
// A bracket or brace list spans its brackets.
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
// A call or index of a name: the argument holder takes the name.
MatlabExpPtr *call(const YYLTYPE &loc, MatlabExpPtr *callee, MatlabExpPtr *args, bool cell) {
  auto a = as<CArrayFuncExpression>(args);
  a->Exp = take(callee);
  a->Pos = P(loc);
  a->IsCell = cell;
  return args;
}
} // namespace
}

%token IDENTIFIER STRING_LITERAL CONSTANT ICONSTANT
%token ARRAYMUL ARRAYPOW ARRAYDIV ARRAYRDIV LE_OP GE_OP EQ_OP NE_OP SCAND SCOR
%token SPACE INDEXSTART IF ELSE ELSEIF WHILE CONTINUE FOR BREAK RETURN END
%token SWITCH CASE OTHERWISE FUNCTION TRANSPOSE NCTRANSPOSE CR GLOBAL CLEAR

%left SCOR
%left SCAND
%left '|'
%left '&'
%left EQ_OP NE_OP '<' '>' LE_OP GE_OP
%left ':'
%left '+' '-'
%left '*' '/' '\\' ARRAYMUL ARRAYDIV ARRAYRDIV
%left UNARY
%token UNARY_NOSPACE
/* The transposes bind as the powers, from left to right: a.^b' is (a.^b)'. */
%left '^' ARRAYPOW TRANSPOSE NCTRANSPOSE
%token ARRAYINDEX
%token '@' '(' ')' '[' ']' '{' '}' '.' ',' ';' '~' '='

%type <Text> IDENTIFIER STRING_LITERAL CONSTANT ICONSTANT
%type <Exp> identifier_expression index2_expression index_expression
%type <Exp> index_expression_list array_element
%type <Exp> array_list cellarray_list
%type <Exp> expression_no_end expression lvalue_exp lvalue_list
%type <Exp> lvalue
%type <List> array_element2 array_list2
%type <Exp> identifier_list
%type <List> func_ident_list func_return_list
%type <Text> func_identifier
%type <Flag> eostmt
%type <Stmt> statement
%type <Stmt> global_statement clear_statement if_clause elseif_clause else_clause
%type <Stmt> selection_statement while_statement for_statement case_statement_list
%type <Stmt> switch_statement jump_statement function_identifier function_declare_lhs
%type <Stmt> function_declare function_statement
%type <Block> statement_list script_statement_list

/* Only a parse abandoned after an error that did not end the run leaves
   values on the stack. */
%destructor { delete $$; } <Text> <Exp> <List> <Stmt> <Block>

%start translation_unit
%initial-action { ParseFile = CPosFile(ctx.FileName); }

%%

identifier_expression
  : IDENTIFIER { $$ = name(@$, $1); }
  ;

  /* A name that is neither called nor indexed becomes the expression at
     once: one reduction fewer for every name read as a value. The forms
     before a field's "." are this rule's; elsewhere index_expression's own
     alternatives take them, one reduction fewer again for every name. */
index2_expression
  : IDENTIFIER { $$ = name(@$, $1); }
  | identifier_expression INDEXSTART index_expression_list ')' {
      $$ = call(@$, $1, $3, false);
    }
  | identifier_expression '{' index_expression_list '}' { $$ = call(@$, $1, $3, true); }
  ;

index_expression
  : IDENTIFIER { $$ = name(@$, $1); }
  | identifier_expression INDEXSTART index_expression_list ')' {
      $$ = call(@$, $1, $3, false);
    }
  | identifier_expression '{' index_expression_list '}' { $$ = call(@$, $1, $3, true); }
  | index2_expression '.' index_expression {
      $$ = E(make_node<CStructAccess>(P(@$), take($1), take($3), std::string()));
    }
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
  | END {
      $$ = newList();
      $$->push_back(make_node<CArrayAccessEndKeyword>(P(@$)));
    }
  | array_element2 spacecomma expression_no_end { $1->push_back(take($3)); $$ = $1; }
  | array_element2 spacecomma END {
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
  | %empty { $$ = newList(); }
  | array_list2 array_list_sep array_element { $1->push_back(take($3)); $$ = $1; }
  | array_list2 array_list_sep
  ;

array_list
  : array_list2 { $$ = vec(@$, CExpressionVector::Type_Column, $1); }
  ;

cellarray_list
  : array_list2 { $$ = vec(@$, CExpressionVector::Type_Cell, $1); }
  ;

  /* Ranges and operators are alternatives of this rule itself: a rule of
     their own would take one more reduction per operator. */
expression_no_end
  : CONSTANT { $$ = literal(@$, $1, false); }
  | ICONSTANT { $$ = literal(@$, $1, true); }
  | STRING_LITERAL { $$ = stringLiteral(@$, $1); }
  | '@' IDENTIFIER { $$ = handle(@$, $2); }
  | '(' expression ')' { $$ = unop(@$, ParserActions::Identical, $2); }
  | '[' array_list ']' { $$ = bracket(@$, $2); }
  | '{' cellarray_list '}' { $$ = bracket(@$, $2); }
  | index_expression
  | expression TRANSPOSE { $$ = transpose(@$, $1); }
  | expression NCTRANSPOSE { $$ = nctranspose(@$, $1); }
  | expression ':' expression {
      $$ = E(make_node<CRangeExpression>(P(@$), take($1), take($3)));
    }
  | '-' expression %prec UNARY { $$ = unop(@$, ParserActions::Negate, $2); }
  | '+' expression %prec UNARY { $$ = E(ParserActions::makeUnaryPlus(P(@$), take($2))); }
  | '~' expression %prec UNARY { $$ = unop(@$, ParserActions::LogicalNot, $2); }
  | expression '+' expression { $$ = binop(@$, ParserActions::Add, $1, $3); }
  | expression '-' expression { $$ = binop(@$, ParserActions::Sub, $1, $3); }
  | expression ARRAYMUL expression { $$ = binop(@$, ParserActions::Mul, $1, $3); }
  | expression ARRAYDIV expression { $$ = binop(@$, ParserActions::DivRound, $1, $3); }
  | expression ARRAYRDIV expression { $$ = binop(@$, ParserActions::DivRound, $3, $1); }
  | expression ARRAYPOW expression { $$ = binop(@$, ParserActions::Pow, $1, $3); }
  | expression EQ_OP expression { $$ = binop(@$, ParserActions::Equal, $1, $3); }
  | expression NE_OP expression { $$ = binop(@$, ParserActions::NotEqual, $1, $3); }
  | expression '<' expression { $$ = binop(@$, ParserActions::Less, $1, $3); }
  | expression '>' expression { $$ = binop(@$, ParserActions::Greater, $1, $3); }
  | expression LE_OP expression { $$ = binop(@$, ParserActions::LessEqual, $1, $3); }
  | expression GE_OP expression { $$ = binop(@$, ParserActions::GreaterEqual, $1, $3); }
  | expression '|' expression { $$ = binop(@$, ParserActions::LogicalOrStrict, $1, $3); }
  | expression '&' expression { $$ = binop(@$, ParserActions::LogicalAndStrict, $1, $3); }
  | expression SCOR expression { $$ = scop(@$, ParserActions::LogicalOrSC, $1, $3); }
  | expression SCAND expression { $$ = scop(@$, ParserActions::LogicalAndSC, $1, $3); }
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
  ;

expression
  : expression_no_end
  | ':' { $$ = E(make_node<CRangeExpressionInfinite>(P(@$))); }
  | END { $$ = E(make_node<CArrayAccessEndKeyword>(P(@$))); }
  ;

lvalue_exp
  : index_expression
  | '~' { $$ = E(make_node<CEmptyLValue>(P(@$))); }
  ;

lvalue_list
  : lvalue_exp { $$ = E(make_node<CMultiResult>(P(@$), take($1))); }
  | lvalue_list spacecomma lvalue_exp {
      as<CMultiResult>($1)->Results.push_back(take($3));
      (*$1)->Pos = P(@$);
      $$ = $1;
    }
  ;

  /* The single target's forms are this rule's own: one reduction fewer for
     every assignment. */
lvalue
  : index_expression
  | '~' { $$ = E(make_node<CEmptyLValue>(P(@$))); }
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
  : eostmt
  | SPACE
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
  ;

clear_statement
  : CLEAR identifier_list eostmt {
      auto h = as<CArrayFuncExpression>($2);
      delete $2;
      $$ = S(make_node<CClearStatement>(P(@$), argList(*h)));
    }
  ;

then_clause
  : eostmt
  | SPACE
  ;

if_clause
  : IF expression_no_end then_clause statement_list {
      auto s = make_ifstatement(P(@$));
      s->AddIf(P(@2), ParserActions::makeBranchCondition(take($2)), take($4));
      $$ = S(s);
    }
  ;

elseif_clause
  : if_clause
  | elseif_clause ELSEIF expression_no_end then_clause statement_list {
      asIf($1)->AddIf(P(@3), ParserActions::makeBranchCondition(take($3)), take($5));
      $$ = $1;
    }
  ;

else_clause
  : elseif_clause
  | elseif_clause ELSE keyword_separator statement_list {
      asIf($1)->AddElse(P(@2), take($4));
      $$ = $1;
    }
  ;

  /* "else," and "otherwise;" end the keyword like a statement; a line end
     already does, as an empty statement. */
keyword_separator
  : %empty
  | ','
  | ';'
  ;

selection_statement
  : else_clause END eostmt { (*$1)->Pos = P(@$); $$ = $1; }
  ;

while_statement
  : WHILE expression_no_end do_eostmt statement_list END eostmt {
      $$ = S(make_whilestatement(P(@$), ParserActions::makeBranchCondition(take($2)), take($4)));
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

case_statement_list
  : SWITCH expression_no_end do_eostmt {
      $$ = S(make_node<CSwitchStatement>(P(@$), take($2)));
    }
  | case_statement_list CASE expression_no_end then_clause statement_list {
      std::static_pointer_cast<CSwitchStatement>(*$1)->addCase(take($3), take($5));
      $$ = $1;
    }
  | case_statement_list OTHERWISE keyword_separator statement_list {
      std::static_pointer_cast<CSwitchStatement>(*$1)->Otherwise = take($4);
      $$ = $1;
    }
  ;

switch_statement
  : case_statement_list END eostmt { (*$1)->Pos = P(@$); $$ = $1; }
  ;

jump_statement
  : BREAK eostmt { $$ = S(make_breakstatement(P(@$))); }
  | CONTINUE eostmt { $$ = S(make_continuestatement(P(@$))); }
  | RETURN eostmt { $$ = S(make_returnstatement(P(@$))); }
  ;

func_identifier
  : IDENTIFIER
  | '~' { $$ = new std::string("~"); }
  ;

func_ident_list
  : func_identifier {
      $$ = new MatlabExpList{make_node<CExpressionIdentifier>(P(@$), takeText($1), false)};
    }
  | func_ident_list spacecomma func_identifier {
      $1->push_back(make_node<CExpressionIdentifier>(P(@3), takeText($3), false));
      $$ = $1;
    }
  ;

func_return_list
  : IDENTIFIER {
      $$ = new MatlabExpList{make_node<CExpressionIdentifier>(P(@$), takeText($1), false)};
    }
  | '[' func_ident_list ']' { $$ = $2; }
  | '[' ']' { $$ = new MatlabExpList; }
  ;

function_identifier
  : IDENTIFIER {
      $$ = S(make_node<CFunctionStatement>(Language_Matlab, P(@$), takeText($1)));
    }
  ;

function_declare_lhs
  : function_identifier
  | function_identifier INDEXSTART ')' { (*$1)->Pos = P(@$); $$ = $1; }
  | function_identifier INDEXSTART func_ident_list ')' {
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
      addStatements(*f, *body);
      f->Body->Pos = body->Pos;
      f->Pos = P(@$);
      $$ = $2;
    }
  ;

  /* Empty lines, assignments and expression statements, by far the most
     frequent, are alternatives of this rule itself: one reduction fewer
     for each. */
statement
  : CR { $$ = nullptr; }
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
  | switch_statement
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

void yymatlab_error(SMatrixParserContext &ctx, const char *msg) {
  RaiseError_Syntax(ctx, yymatlab_lloc.first_line, yymatlab_lloc.first_column, msg);
}
