#pragma once
// Greatest common divisor of two doubles (value-range modulo) and the short
// class names used in dumps and statistics.

#include <string>

// The largest value of which a and b are whole multiples within rounding
// tolerance, or NaN when there is none. Computed with outward-rounded
// intervals so that the rounding of the operands is taken into account.
double gcd_double(double a, double b);

// The same task with plain double arithmetic.
double gcd2_double(double a, double b);

// A run-time type name (mangled or readable) as the short class name:
// demangled, "class " removed, and one leading C, S or E prefix dropped.
std::string simplifyClassName(std::string name);
