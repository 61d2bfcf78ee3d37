// The math built-ins, and the one registration routine of the math, random and
// string families (InitMathFunctions, run while the container's general chunk is
// read). Also the direct-call forms that compiled game code calls without going
// through the registry.
//
// Several results are single precision although script reals are doubles: the
// argument is rounded to a float, the operation done, and the result rounded to
// a float before it is widened back; scripts compare these results.
#pragma once

#include "Function/BuiltinArgs.h"

// Registers the 79 math, random and string built-ins in their fixed order.
void InitMathFunctions();

// Direct-call forms.
double F_Random(double x);
double F_Abs(double x);
double F_AbsDouble(double x);  // -0.0 stays -0.0
double F_Sign(double x);
double F_Cos(double x);
double F_DegToRad(double x);
double F_Mod(double a, double b);
// Copies one of count values, picked by the generator, into result.
GameValue* F_Choose(GameValue* result, int count, GameValue** values);
// Direction in degrees from (x1, y1) to (x2, y2), y pointing down: 0 right,
// 90 up, 180 left, 270 down.
float F_PointDirection(float x1, float y1, float x2, float y2);

// The single-precision value of pi that every degree conversion uses.
constexpr double kMathPiF = 3.1415927410125732;

// Registered routines.
BUILTIN_ROUTINE(F_IsReal);
BUILTIN_ROUTINE(F_IsString);
BUILTIN_ROUTINE(F_IsArray);
BUILTIN_ROUTINE(F_ArrayLength1D);
BUILTIN_ROUTINE(F_ArrayLength2D);
BUILTIN_ROUTINE(F_ArrayHeight2D);
BUILTIN_ROUTINE(F_Abs);
BUILTIN_ROUTINE(F_Round);
BUILTIN_ROUTINE(F_Floor);
BUILTIN_ROUTINE(F_Ceil);
BUILTIN_ROUTINE(F_Sign);
BUILTIN_ROUTINE(F_Frac);
BUILTIN_ROUTINE(F_Sqrt);
BUILTIN_ROUTINE(F_Sqr);
BUILTIN_ROUTINE(F_Exp);
BUILTIN_ROUTINE(F_Ln);
BUILTIN_ROUTINE(F_Log2);
BUILTIN_ROUTINE(F_Log10);
BUILTIN_ROUTINE(F_Sin);
BUILTIN_ROUTINE(F_Cos);
BUILTIN_ROUTINE(F_Tan);
BUILTIN_ROUTINE(F_ArcSin);
BUILTIN_ROUTINE(F_ArcCos);
BUILTIN_ROUTINE(F_ArcTan);
BUILTIN_ROUTINE(F_ArcTan2);
BUILTIN_ROUTINE(F_DegToRad);
BUILTIN_ROUTINE(F_RadToDeg);
BUILTIN_ROUTINE(F_Power);
BUILTIN_ROUTINE(F_LogN);
BUILTIN_ROUTINE(F_Min);
BUILTIN_ROUTINE(F_Max);
BUILTIN_ROUTINE(F_Mean);
BUILTIN_ROUTINE(F_Median);
BUILTIN_ROUTINE(F_Choose);
BUILTIN_ROUTINE(F_Clamp);
BUILTIN_ROUTINE(F_Lerp);
BUILTIN_ROUTINE(F_PointDistance);
BUILTIN_ROUTINE(F_PointDirection);
BUILTIN_ROUTINE(F_LengthDirX);
BUILTIN_ROUTINE(F_LengthDirY);
BUILTIN_ROUTINE(F_PointDistance3D);
BUILTIN_ROUTINE(F_DotProduct);
BUILTIN_ROUTINE(F_DotProductNormalised);
BUILTIN_ROUTINE(F_DotProduct3D);
BUILTIN_ROUTINE(F_DotProduct3DNormalised);
BUILTIN_ROUTINE(F_MathSetEpsilon);
