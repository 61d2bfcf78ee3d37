// External-call built-ins: they check and convert a declaration and pass the
// values on to the external-call service (Extension/External.h).
#include <vector>

#include "Extension/External.h"
#include "Function/Function_Game.h"

namespace {

// Only this value marks a string; the comparisons below read other kinds as not a string.
constexpr int32_t kKindString = 1;

// Steps 4 and 5 of a declaration: the kinds, then the service; -1 reported.
void Define(GameValue& result, const char* library, const char* name, int32_t convention, int32_t count,
            const bool* kinds, bool result_string) {
  const int32_t id = DLL_Define(library, name, convention, count, kinds, result_string);
  // The id is stored before the failure is reported, so the result already holds -1 when the error
  // is raised.
  Builtin_SetReal(result, id);
  if (id == -1) Builtin_ReportError("Error defining an external function.");
}

BUILTIN_ROUTINE(F_ExternalDefine) {
  const int32_t count = Builtin_ArgRounded(argc, args, 4);
  // Five fixed arguments come first, then one kind for each declared argument: a count of 2 needs
  // argc 7. The sum is made in 64 bits so that a huge count cannot overflow. A negative count
  // fails as well, because it would need argc below 5, so count is zero or more from here on.
  if (argc < 5 || static_cast<int64_t>(argc) != 5 + static_cast<int64_t>(count)) {
    Builtin_ReportError("Wrong number of arguments to external_define()");
    return;
  }
  // This must come before the loop, which writes kinds[i] for each i below count into an array of
  // this fixed size.
  if (count > kExternalMaxArguments) {
    Builtin_ReportError("DLL functions can have at most 16 arguments");
    return;
  }
  bool kinds[kExternalMaxArguments] = {};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = Builtin_ArgRounded(argc, args, 5 + i);
    // With five or more arguments the test is on any nonzero kind, not just the string kind, so a
    // kind of 2 passes with four arguments but is refused with five.
    if (count > 4 && kind != 0) {
      Builtin_ReportError("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    kinds[i] = kind == kKindString;
  }
  // The script order differs from the order of Define: argument 2 is the convention and argument 3
  // the result kind, while the count from argument 4 goes between them.
  Define(result, Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgTextOrEmpty(argc, args, 1),
         Builtin_ArgRounded(argc, args, 2), count, kinds, Builtin_ArgRounded(argc, args, 3) == kKindString);
}

// external_call passes its values as they are; the result takes the service's
// value whole.
BUILTIN_ROUTINE(F_ExternalCall) {
  if (argc < 1) {
    Builtin_SetReal(result, 0.0);
    return;
  }
  GameValue temp{};
  // Argument 0 is the id of the function, so the values start at args + 1 and number argc - 1.
  // They are handed over in place, without the copies that the fixed-count forms make.
  DLL_Call(Builtin_ArgRounded(argc, args, 0), argc - 1, args + 1, &temp);
  // The old result is released only once the call is over. The assignment then hands over whatever
  // temp owns, so temp must not be freed afterwards.
  Value_Free(&result);
  result = temp;
}

BUILTIN_ROUTINE(F_ExternalFree) { DLL_Free(Builtin_ArgTextOrEmpty(argc, args, 0)); }

// The fixed-count forms: define N with per-argument kinds up to 4, reals from 5.
template <int N>
BUILTIN_ROUTINE(F_ExternalDefineN) {
  bool kinds[kExternalMaxArguments] = {};
  // The result kind follows the kinds, so its place depends on N. For N = 3 the kinds are
  // arguments 2 to 4 and the result kind is argument 5, six in all; for N = 6 no kinds are given
  // and the result kind is argument 2, three in all. The argument counts in the table must agree
  // with this.
  const int kinds_given = N <= 4 ? N : 0;
  for (int i = 0; i < kinds_given; ++i) kinds[i] = Builtin_ArgRounded(argc, args, 2 + i) == kKindString;
  Define(result, Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgTextOrEmpty(argc, args, 1), 0, N, kinds,
         Builtin_ArgRounded(argc, args, 2 + kinds_given) == kKindString);
}

// Own copies of the arguments (strings duplicated), freed after the call.
template <int N>
BUILTIN_ROUTINE(F_ExternalCallN) {
  // An argc of 0 or 1 gives an empty vector, as subtracting first could turn negative and become a
  // huge size.
  std::vector<GameValue> copies(static_cast<size_t>(argc > 1 ? argc - 1 : 0));
  for (size_t i = 0; i < copies.size(); ++i) Value_Copy(&copies[i], &args[i + 1]);
  GameValue temp{};
  DLL_Call(Builtin_ArgRounded(argc, args, 0), static_cast<int32_t>(copies.size()), copies.data(), &temp);
  for (GameValue& v : copies) Value_Free(&v);
  Value_Free(&result);
  result = temp;
}

// The two rows with a count of -1 take a varying number of arguments, and their routines check
// argc themselves.
const BuiltinEntry kExternalRows[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineN<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineN<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineN<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineN<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineN<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineN<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineN<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineN<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineN<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};

}  // namespace

size_t MiscExternalRows(const BuiltinEntry** rows) {
  *rows = kExternalRows;
  return sizeof kExternalRows / sizeof kExternalRows[0];
}
