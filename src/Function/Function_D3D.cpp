/*
 * Exposes the 3D drawing built-ins to scripts and holds the matrix and frustum arithmetic behind
 * some of them. A routine first puts a default in result, then converts its arguments and hands
 * them to the graphics, primitive, transform, light or model modules; one that returns early
 * leaves that default as its answer. The table near the end ties script names to routines and
 * argument counts, and Init3DFunctions registers it. The frustum planes live in the shared
 * function state: Frustum_Build fills them from the current view and projection, and
 * Frustum_TestSphere reads them, so a script has to build again after moving the camera.
 */
#include "Function/Function_D3D.h"
#include "Function/FunctionState.h"

#include <cmath>

#include "Base/Console.h"
#include "Function/BuiltinArgs.h"
#include "Graphics/Batcher.h"
#include "Graphics/Light.h"
#include "Graphics/Model.h"
#include "Graphics/Primitive3D.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/TextureTable.h"
#include "File/FileLocations.h"

namespace {

// Pi/180 rounded to single precision but held as a double, so it differs from the double value
// from the tenth decimal on. Swapping in a more exact constant would slightly change the matrices
// that matrix_build returns.
constexpr double kMatrixDegToRad = 0.01745329238474369;

// Returns a reference to the array itself, so Frustum_Build writes through it straight into the
// shared state.
auto& FrustumPlanes() { return Function_State().frustum.planes; }

void Frustum_ResetPlanes() { Function_State().frustum.Unset(); }

// These shorthands fix the conversion of each argument. A3R rounds, while routines that call
// Builtin_ArgTruncated drop the fraction, so 2.7 becomes 3 through one and 2 through the other;
// keep the choice each routine makes.
float A3S(int argc, GameValue* args, int i) { return Builtin_ArgSingle(argc, args, i); }
int32_t A3R(int argc, GameValue* args, int i) { return Builtin_ArgRounded(argc, args, i); }
bool A3Flag(int argc, GameValue* args, int i) { return Builtin_ArgFlag(argc, args, i); }

// The result as an array of one row holding the reals in order.
void D3D_SetRealArray(GameValue& result, const float* values, int32_t n) {
  // Clears whatever result held before the elements are stored.
  Builtin_SetReal(result, 0);
  // The last element first, so the row is made at its full length once.
  for (int32_t i = n - 1; i >= 0; --i) {
    const GameValue v = Value_Real(values[i]);
    Value_SetElement(&result, &v, i);
  }
}
// The overload for doubles lets d3d_transform_vertex return its coordinates without narrowing them
// to float.
void D3D_SetRealArray(GameValue& result, const double* values, int32_t n) {
  Builtin_SetReal(result, 0);
  for (int32_t i = n - 1; i >= 0; --i) {
    const GameValue v = Value_Real(values[i]);
    Value_SetElement(&result, &v, i);
  }
}

// The 16 values of an array argument's first row; false when it does not hold exactly 16.
bool D3D_ReadMatrix(const GameValue& v, DeviceMatrix* out) {
  // Every check comes before the first write, so a false return leaves out untouched. Rows after
  // the first are ignored, and the elements are narrowed to float.
  if (!v.IsArray() || !v.arr || v.arr->row_count < 1 || !v.arr->rows) return false;
  const GameArrayRow& row = v.arr->rows[0];
  if (row.length != 16 || !row.items) return false;
  for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(row.items[i].Real());
  return true;
}

// Returns nothing, so that a routine can report and leave in one statement, as in "return
// D3D_Fail(...)". The result keeps the default set at the routine's start.
void D3D_Fail(const char* text) { Builtin_ReportError(text, true); }

// ---- Render settings ----

BUILTIN_ROUTINE(F3D_EnableAlphaBlend) {
  Builtin_SetReal(result, 0);
  if (argc != 1) {
    Builtin_ReportError("Illegal argument count");
    return;
  }
  if (args[0].IsString()) {
    Builtin_ReportError("Illegal argument type: true/false expected");
    return;
  }
  // The argument is passed on as a rounded number and not reduced to 0 or 1, so a script value of
  // 2 reaches the render state as 2.
  RenderState_Set(12, static_cast<uint32_t>(A3R(argc, args, 0)));
}

BUILTIN_ROUTINE(F3D_TextureFlush) {
  Builtin_SetReal(result, 0);
  // The graphics flush goes first, so drawing that is still pending is dealt with before the
  // textures are flushed.
  Graphics_Flush();
  Texture_Flush();
}

// d3d_start and d3d_end answer 1, unlike the other mode setters here, which answer 0.
BUILTIN_ROUTINE(F3D_Start) {
  Graphics_Set3DMode(true);
  Builtin_SetReal(result, 1);
}
BUILTIN_ROUTINE(F3D_End) {
  Graphics_Set3DMode(false);
  Builtin_SetReal(result, 1);
}
BUILTIN_ROUTINE(F3D_SetPerspective) {
  Builtin_SetReal(result, 0);
  Graphics_SetPerspective(A3Flag(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetHidden) {
  Builtin_SetReal(result, 0);
  Graphics_SetHidden(A3Flag(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetDepth) {
  Builtin_SetReal(result, 0);
  Graphics_SetDepth(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetLighting) {
  Builtin_SetReal(result, 0);
  // The flag is read once and given to both the light store and the graphics state, which keeps
  // the two in agreement.
  const bool on = A3Flag(argc, args, 0);
  Light_StoreLighting(on);
  Graphics_SetLighting(on);
}
BUILTIN_ROUTINE(F3D_SetShading) {
  Builtin_SetReal(result, 0);
  Graphics_SetShading(A3Flag(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetFog) {
  Builtin_SetReal(result, 0);
  // The colour is rounded but the two distances are truncated: a fog end of 99.7 is passed on as
  // 99.
  Graphics_SetFog(A3Flag(argc, args, 0), A3R(argc, args, 1), Builtin_ArgTruncated(argc, args, 2),
                  Builtin_ArgTruncated(argc, args, 3));
}
BUILTIN_ROUTINE(F3D_SetCulling) {
  Builtin_SetReal(result, 0);
  Graphics_SetCulling(A3Flag(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetZWrite) {
  Builtin_SetReal(result, 0);
  Graphics_SetZWrite(A3Flag(argc, args, 0));
}

// ---- Primitives ----

BUILTIN_ROUTINE(F3D_PrimitiveBegin) {
  Builtin_SetReal(result, 0);
  // The -1 stands in the texture slot, so this makes the same call as d3d_primitive_begin_texture
  // with a texture of -1.
  Prim3D_Begin(A3R(argc, args, 0), -1);
}
BUILTIN_ROUTINE(F3D_PrimitiveBeginTexture) {
  Builtin_SetReal(result, 0);
  Prim3D_Begin(A3R(argc, args, 0), A3R(argc, args, 1));
}
BUILTIN_ROUTINE(F3D_PrimitiveEnd) {
  Builtin_SetReal(result, 0);
  Prim3D_End();
}
BUILTIN_ROUTINE(F3D_Vertex) {
  Builtin_SetReal(result, 0);
  Prim3D_Vertex(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2));
}
BUILTIN_ROUTINE(F3D_VertexColour) {
  Builtin_SetReal(result, 0);
  // The colour goes through a signed 32-bit integer and is then reinterpreted as unsigned, so a
  // colour of -1 becomes 0xFFFFFFFF. The other vertex routines with a colour do the same; only the
  // slot differs, and the alpha always follows the colour.
  Prim3D_VertexColour(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), static_cast<uint32_t>(A3R(argc, args, 3)),
                      A3S(argc, args, 4));
}
BUILTIN_ROUTINE(F3D_VertexTexture) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexTexture(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4));
}
BUILTIN_ROUTINE(F3D_VertexTextureColour) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexTextureColour(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                             A3S(argc, args, 4), static_cast<uint32_t>(A3R(argc, args, 5)), A3S(argc, args, 6));
}
BUILTIN_ROUTINE(F3D_VertexNormal) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexNormal(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                      A3S(argc, args, 5));
}
BUILTIN_ROUTINE(F3D_VertexNormalColour) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexNormalColour(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                            A3S(argc, args, 4), A3S(argc, args, 5), static_cast<uint32_t>(A3R(argc, args, 6)),
                            A3S(argc, args, 7));
}
BUILTIN_ROUTINE(F3D_VertexNormalTexture) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexNormalTexture(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                             A3S(argc, args, 4), A3S(argc, args, 5), A3S(argc, args, 6), A3S(argc, args, 7));
}
BUILTIN_ROUTINE(F3D_VertexNormalTextureColour) {
  Builtin_SetReal(result, 0);
  Prim3D_VertexNormalTextureColour(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                                   A3S(argc, args, 4), A3S(argc, args, 5), A3S(argc, args, 6), A3S(argc, args, 7),
                                   static_cast<uint32_t>(A3R(argc, args, 8)), A3S(argc, args, 9));
}

// ---- Shapes ----

BUILTIN_ROUTINE(F3D_DrawBlock) {
  Builtin_SetReal(result, 0);
  // The shape routines share one layout: six floats for two corners, a rounded integer in slot 6,
  // then two floats. Cylinder, cone and ellipsoid add their extra arguments from slot 9 on. The
  // model versions of these shapes have no counterpart to slot 6.
  Shape3D_Block(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8));
}
BUILTIN_ROUTINE(F3D_DrawCylinder) {
  Builtin_SetReal(result, 0);
  Shape3D_Cylinder(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                   A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8), A3Flag(argc, args, 9),
                   A3R(argc, args, 10));
}
BUILTIN_ROUTINE(F3D_DrawCone) {
  Builtin_SetReal(result, 0);
  Shape3D_Cone(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
               A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8), A3Flag(argc, args, 9),
               A3R(argc, args, 10));
}
BUILTIN_ROUTINE(F3D_DrawEllipsoid) {
  Builtin_SetReal(result, 0);
  Shape3D_Ellipsoid(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                    A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8), A3R(argc, args, 9));
}
BUILTIN_ROUTINE(F3D_DrawWall) {
  Builtin_SetReal(result, 0);
  Shape3D_Wall(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
               A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8));
}
BUILTIN_ROUTINE(F3D_DrawFloor) {
  Builtin_SetReal(result, 0);
  Shape3D_Floor(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                A3S(argc, args, 5), A3R(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8));
}

// ---- Projections ----

BUILTIN_ROUTINE(F3D_SetProjection) {
  Builtin_SetReal(result, 0);
  float a[9];
  // Reading into an array first keeps the long call short; the order of the script arguments is
  // exactly the order of the parameters.
  for (int i = 0; i < 9; ++i) a[i] = A3S(argc, args, i);
  Graphics_SetProjection(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}
BUILTIN_ROUTINE(F3D_SetProjectionExt) {
  Builtin_SetReal(result, 0);
  float a[13];
  for (int i = 0; i < 13; ++i) a[i] = A3S(argc, args, i);
  Graphics_SetProjectionExt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
}
BUILTIN_ROUTINE(F3D_SetProjectionOrtho) {
  Builtin_SetReal(result, 0);
  Graphics_SetProjectionOrtho(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                              A3S(argc, args, 4));
}
BUILTIN_ROUTINE(F3D_SetProjectionPerspective) {
  Builtin_SetReal(result, 0);
  Graphics_SetProjectionPerspective(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3),
                                    A3S(argc, args, 4));
}

// ---- Matrices and the frustum ----

BUILTIN_ROUTINE(F3D_MatrixGet) {
  Builtin_SetReal(result, 0);
  if (argc != 1) return D3D_Fail("Illegal argument count");
  if (args[0].IsString()) return D3D_Fail("Illegal argument type");
  // Truncation comes before the range check, so -0.5 counts as type 0 and 2.9 as type 2, while 3
  // is refused. Frustum_Build uses type 0 as the view and type 1 as the projection.
  const int32_t type = Builtin_ArgTruncated(argc, args, 0);
  if (type < 0 || type > 2) return D3D_Fail("Illegal matrix type");
  DeviceMatrix m;
  Graphics_GetMatrix(type, &m);
  D3D_SetRealArray(result, m.m, 16);
}

BUILTIN_ROUTINE(F3D_MatrixSet) {
  Builtin_SetReal(result, 0);
  if (argc != 2) return D3D_Fail("Illegal argument count");
  if (!args[0].IsReal() || !args[1].IsArray()) return D3D_Fail("Illegal argument type");
  const int32_t type = Builtin_ArgTruncated(argc, args, 0);
  if (type < 0 || type > 2) return D3D_Fail("Illegal matrix type");
  DeviceMatrix m;
  // The array is read completely into a local matrix before Graphics_SetMatrix runs, so an illegal
  // array leaves the current matrix as it was.
  if (!D3D_ReadMatrix(args[1], &m)) return D3D_Fail("Illegal matrix");
  Graphics_SetMatrix(type, m);
}

BUILTIN_ROUTINE(F3D_MatrixBuild) {
  Builtin_SetReal(result, 0);
  if (argc != 9) return D3D_Fail("Illegal argument count or type");
  for (int i = 0; i < 9; ++i)
    if (args[i].IsString()) return D3D_Fail("Illegal argument type");
  // Script angles are in degrees and turn the opposite way to the radians Matrix_BuildTransform
  // expects, hence the minus sign: 90 becomes about -1.5708. The product is formed in double and
  // narrowed only at the end.
  auto angle = [&](int i) { return static_cast<float>(-args[i].Real() * kMatrixDegToRad); };
  DeviceMatrix m;
  Matrix_BuildTransform(&m, A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), angle(3), angle(4), angle(5),
                        A3S(argc, args, 6), A3S(argc, args, 7), A3S(argc, args, 8));
  D3D_SetRealArray(result, m.m, 16);
}

BUILTIN_ROUTINE(F3D_MatrixMultiply) {
  Builtin_SetReal(result, 0);
  if (argc != 2) return D3D_Fail("Illegal argument count");
  if (!args[0].IsArray() || !args[1].IsArray()) return D3D_Fail("Illegal argument type");
  DeviceMatrix a, b, out;
  // Either operand failing gives the same report, and nothing is multiplied. The product goes to a
  // third matrix, so neither input is overwritten while it is still being read.
  if (!D3D_ReadMatrix(args[0], &a) || !D3D_ReadMatrix(args[1], &b)) return D3D_Fail("Illegal matrix");
  Matrix_Multiply(&out, a, b);
  D3D_SetRealArray(result, out.m, 16);
}

// Takes a snapshot: the planes keep describing the view and projection of this moment until the
// next frustum_build or a reset.
BUILTIN_ROUTINE(F3D_FrustumBuild) {
  Builtin_SetReal(result, 0);
  if (argc != 0) return D3D_Fail("Illegal argument count or type");
  Frustum_Build();
}

BUILTIN_ROUTINE(F3D_FrustumTestSphere) {
  Builtin_SetReal(result, 0);
  if (argc != 4) return D3D_Fail("Illegal argument count");
  if (args[0].IsString()) return D3D_Fail("Illegal argument type");
  Builtin_SetBool(result, Frustum_TestSphere(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3)));
}

BUILTIN_ROUTINE(F3D_TransformVertex) {
  Builtin_SetReal(result, 0);
  if (argc != 3) return D3D_Fail("Illegal argument count or type");
  for (int i = 0; i < 3; ++i)
    if (args[i].IsString()) return D3D_Fail("Illegal argument type");
  double p[3] = {args[0].Real(), args[1].Real(), args[2].Real()};
  // The coordinates are transformed in place, so p holds the input before this call and the answer
  // after it.
  Transform_Vertex(&p[0], &p[1], &p[2]);
  D3D_SetRealArray(result, p, 3);
}

// ---- World transforms ----

BUILTIN_ROUTINE(F3D_SetIdentity) {
  Builtin_SetReal(result, 0);
  Transform_SetIdentity();
}
BUILTIN_ROUTINE(F3D_SetTranslation) {
  Builtin_SetReal(result, 0);
  Transform_SetTranslation(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2));
}
BUILTIN_ROUTINE(F3D_SetScaling) {
  Builtin_SetReal(result, 0);
  Transform_SetScaling(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2));
}
BUILTIN_ROUTINE(F3D_SetRotationX) {
  Builtin_SetReal(result, 0);
  // The angle is handed over exactly as the script gave it, without the negation and the change to
  // radians that matrix_build applies; the same goes for the other rotation routines of this
  // group.
  Transform_SetRotationX(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetRotationY) {
  Builtin_SetReal(result, 0);
  Transform_SetRotationY(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetRotationZ) {
  Builtin_SetReal(result, 0);
  Transform_SetRotationZ(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_SetRotationAxis) {
  Builtin_SetReal(result, 0);
  Transform_SetRotationAxis(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3));
}
BUILTIN_ROUTINE(F3D_AddTranslation) {
  Builtin_SetReal(result, 0);
  Transform_AddTranslation(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2));
}
BUILTIN_ROUTINE(F3D_AddScaling) {
  Builtin_SetReal(result, 0);
  Transform_AddScaling(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2));
}
BUILTIN_ROUTINE(F3D_AddRotationX) {
  Builtin_SetReal(result, 0);
  Transform_AddRotationX(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_AddRotationY) {
  Builtin_SetReal(result, 0);
  Transform_AddRotationY(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_AddRotationZ) {
  Builtin_SetReal(result, 0);
  Transform_AddRotationZ(A3S(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_AddRotationAxis) {
  Builtin_SetReal(result, 0);
  Transform_AddRotationAxis(A3S(argc, args, 0), A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3));
}
BUILTIN_ROUTINE(F3D_StackClear) {
  Builtin_SetReal(result, 0);
  TransformStack_Clear();
}
// One body serves the five stack built-ins that report success or state: the table names the
// operation as the template argument, and its bool becomes the result. d3d_transform_stack_clear
// has its own routine and answers 0.
template <bool (*Op)()>
BUILTIN_ROUTINE(F3D_StackOp) {
  Builtin_SetBool(result, Op());
}

// ---- Lights ----

constexpr const char* kLightIndexError = "Light index out of range - must be between 0 and 7 (inclusive)";

// The light number truncated; false (after the report) outside 0..7.
bool D3DLightIndex(int argc, GameValue* args, int32_t* index) {
  const double d = Builtin_ArgReal(argc, args, 0);
  // The open bounds match truncation toward zero: -0.9 becomes 0 and 7.9 becomes 7, while -1 and 8
  // are refused. Writing the test as a negated range also refuses NaN, for which both comparisons
  // are false, and keeps the integer cast from ever seeing an unrepresentable value.
  if (!(d > -1.0 && d < 8.0)) {
    Builtin_ReportError(kLightIndexError);
    return false;
  }
  *index = static_cast<int32_t>(d);
  return true;
}
// Light colours are truncated, whereas vertex colours are rounded. The cast to unsigned keeps the
// bits of a negative value.
uint32_t D3DLightColour(int argc, GameValue* args, int i) {
  return static_cast<uint32_t>(Builtin_ArgTruncated(argc, args, i));
}

BUILTIN_ROUTINE(F3D_LightAmbient) {
  // The four light routines answer -1 whether or not anything was stored, so a script cannot tell
  // success from the result.
  Builtin_SetReal(result, -1);
  // An argument that is not a real leaves the ambient colour alone, without a report from this
  // routine.
  if (Builtin_Arg(argc, args, 0).IsReal()) Light_StoreAmbient(D3DLightColour(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_LightDirection) {
  Builtin_SetReal(result, -1);
  int32_t index;
  // The index is checked before the other arguments are read, so a bad light number stores
  // nothing.
  if (!D3DLightIndex(argc, args, &index)) return;
  Light_StoreDirection(index, A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), D3DLightColour(argc, args, 4));
}
BUILTIN_ROUTINE(F3D_LightPoint) {
  Builtin_SetReal(result, -1);
  int32_t index;
  if (!D3DLightIndex(argc, args, &index)) return;
  Light_StorePoint(index, A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3S(argc, args, 4),
                   D3DLightColour(argc, args, 5));
}
BUILTIN_ROUTINE(F3D_LightEnable) {
  Builtin_SetReal(result, -1);
  int32_t index;
  if (!D3DLightIndex(argc, args, &index)) return;
  Light_StoreEnable(index, A3Flag(argc, args, 1));
}

// ---- Models ----

C3DModel* D3DModelArg(int argc, GameValue* args) { return Model_Get(A3R(argc, args, 0)); }

BUILTIN_ROUTINE(F3D_ModelCreate) { Builtin_SetReal(result, Model_Create()); }
BUILTIN_ROUTINE(F3D_ModelDestroy) {
  Builtin_SetReal(result, 0);
  Model_Destroy(A3R(argc, args, 0));
}
BUILTIN_ROUTINE(F3D_ModelClear) {
  Builtin_SetReal(result, 0);
  if (C3DModel* m = D3DModelArg(argc, args)) m->Clear();
}
BUILTIN_ROUTINE(F3D_ModelLoad) {
  // Three answers are possible: -1 for wrong argument kinds or an index without a model, 0 when
  // the file is in neither place, and 1 when it was found.
  Builtin_SetReal(result, -1);
  if (!Builtin_Arg(argc, args, 0).IsReal() || !Builtin_Arg(argc, args, 1).IsString()) return;
  C3DModel* m = D3DModelArg(argc, args);
  if (!m) return;
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 1);
  if (File_ExistsInSaveArea(name) || File_Exists(name)) {
    // The result is set before loading, so 1 means only that the file exists; it says nothing
    // about how the load itself went.
    Builtin_SetReal(result, 1);
    m->Load(name);
  } else {
    Builtin_SetReal(result, 0);
    // A missing file is only noted on the console and not raised as a script error, so the script
    // goes on and can test for 0.
    RunnerConsole().Output("d3d_model_load - unable to find file %s\n", name);
  }
}
BUILTIN_ROUTINE(F3D_ModelSave) {
  // The result stays -1 even after a save has been made.
  Builtin_SetReal(result, -1);
  if (!Builtin_Arg(argc, args, 0).IsReal() || !Builtin_Arg(argc, args, 1).IsString()) return;
  if (C3DModel* m = D3DModelArg(argc, args)) m->Save(File_SavePath(Builtin_ArgTextOrEmpty(argc, args, 1)));
}
BUILTIN_ROUTINE(F3D_ModelDraw) {
  Builtin_SetReal(result, 0);
  if (C3DModel* m = D3DModelArg(argc, args))
    m->Draw(A3S(argc, args, 1), A3S(argc, args, 2), A3S(argc, args, 3), A3R(argc, args, 4));
}

// A model command of type T from the arguments after the index; the kinds of
// the slots: 'f' a float, 'i' a rounded integer, 'b' a flag.
template <int32_t T>
void AddModelCommand(int argc, GameValue* args, const char* kinds) {
  // Without a model the command is dropped silently and the script gets 0, the same answer as on
  // success.
  C3DModel* m = D3DModelArg(argc, args);
  if (!m) return;
  // Starts as all zeros, so a command with fewer than ten values has zeros in the rest;
  // d3d_model_primitive_end, whose kinds string is empty, passes ten zeros.
  double values[10] = {};
  // Slot n comes from argument n + 1, because argument 0 is the model index. For "fffif", values 0
  // to 2 are the position from arguments 1 to 3, value 3 the rounded colour from argument 4, and
  // value 4 the alpha from argument 5.
  for (int n = 0; kinds[n] && n < 10; ++n) {
    switch (kinds[n]) {
      // A double holds every 32-bit integer exactly, so a colour stored beside the floats loses no
      // bits.
      case 'i': values[n] = A3R(argc, args, n + 1); break;
      case 'b': values[n] = A3Flag(argc, args, n + 1) ? 1 : 0; break;
      // Any letter other than 'i' and 'b' is read as a float, so a mistyped kind would pass
      // unnoticed.
      default: values[n] = A3S(argc, args, n + 1); break;
    }
  }
  m->AddCommand(T, values);
}

// The type is a template argument and has to be a compile-time constant; it is the number that
// AddCommand receives.
#define MODEL_COMMAND(name, type, kinds)      \
  BUILTIN_ROUTINE(name) {                     \
    Builtin_SetReal(result, 0);               \
    AddModelCommand<type>(argc, args, kinds); \
  }
// Each kinds string must be one shorter than the argument count in the table below, which also
// counts the model index: "fffif" has five letters and d3d_model_vertex_color is registered with
// 6. Ten letters is the limit, since AddModelCommand has room for ten values.
MODEL_COMMAND(F3D_ModelPrimitiveBegin, 0, "i")
MODEL_COMMAND(F3D_ModelPrimitiveEnd, 1, "")
MODEL_COMMAND(F3D_ModelVertex, 2, "fff")
MODEL_COMMAND(F3D_ModelVertexColour, 3, "fffif")
MODEL_COMMAND(F3D_ModelVertexTexture, 4, "fffff")
MODEL_COMMAND(F3D_ModelVertexTextureColour, 5, "fffffif")
MODEL_COMMAND(F3D_ModelVertexNormal, 6, "ffffff")
MODEL_COMMAND(F3D_ModelVertexNormalColour, 7, "ffffffif")
MODEL_COMMAND(F3D_ModelVertexNormalTexture, 8, "ffffffff")
MODEL_COMMAND(F3D_ModelVertexNormalTextureColour, 9, "ffffffffif")
MODEL_COMMAND(F3D_ModelBlock, 10, "ffffffff")
MODEL_COMMAND(F3D_ModelCylinder, 11, "ffffffffbi")
MODEL_COMMAND(F3D_ModelCone, 12, "ffffffffbi")
MODEL_COMMAND(F3D_ModelEllipsoid, 13, "ffffffffi")
MODEL_COMMAND(F3D_ModelWall, 14, "ffffffff")
MODEL_COMMAND(F3D_ModelFloor, 15, "ffffffff")
#undef MODEL_COMMAND

const BuiltinEntry k3DEntries[] = {
    {"draw_enable_alphablend", F3D_EnableAlphaBlend, 1},
    {"Jexo_EnableAlphaBlend", F3D_EnableAlphaBlend, 1},
    {"draw_texture_flush", F3D_TextureFlush, 0},
    {"d3d_start", F3D_Start, 0},
    {"d3d_end", F3D_End, 0},
    {"d3d_set_perspective", F3D_SetPerspective, 1},
    {"d3d_set_hidden", F3D_SetHidden, 1},
    {"d3d_set_depth", F3D_SetDepth, 1},
    {"d3d_set_lighting", F3D_SetLighting, 1},
    {"d3d_set_shading", F3D_SetShading, 1},
    {"d3d_set_fog", F3D_SetFog, 4},
    {"d3d_set_culling", F3D_SetCulling, 1},
    {"d3d_set_zwriteenable", F3D_SetZWrite, 1},
    {"d3d_primitive_begin", F3D_PrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F3D_PrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F3D_PrimitiveEnd, 0},
    {"d3d_vertex", F3D_Vertex, 3},
    {"d3d_vertex_color", F3D_VertexColour, 5},
    {"d3d_vertex_colour", F3D_VertexColour, 5},
    {"d3d_vertex_texture", F3D_VertexTexture, 5},
    {"d3d_vertex_texture_color", F3D_VertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F3D_VertexTextureColour, 7},
    {"d3d_vertex_normal", F3D_VertexNormal, 6},
    {"d3d_vertex_normal_color", F3D_VertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F3D_VertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F3D_VertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F3D_VertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F3D_VertexNormalTextureColour, 10},
    {"d3d_draw_block", F3D_DrawBlock, 9},
    {"d3d_draw_cylinder", F3D_DrawCylinder, 11},
    {"d3d_draw_cone", F3D_DrawCone, 11},
    {"d3d_draw_ellipsoid", F3D_DrawEllipsoid, 10},
    {"d3d_draw_wall", F3D_DrawWall, 9},
    {"d3d_draw_floor", F3D_DrawFloor, 9},
    {"d3d_set_projection", F3D_SetProjection, 9},
    {"d3d_set_projection_ext", F3D_SetProjectionExt, 13},
    {"d3d_set_projection_ortho", F3D_SetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F3D_SetProjectionPerspective, 5},
    {"matrix_get", F3D_MatrixGet, 1},
    {"matrix_set", F3D_MatrixSet, 2},
    {"matrix_build", F3D_MatrixBuild, 9},
    {"matrix_multiply", F3D_MatrixMultiply, 2},
    {"frustum_build", F3D_FrustumBuild, 0},
    {"frustum_test_sphere", F3D_FrustumTestSphere, 4},
    {"d3d_transform_vertex", F3D_TransformVertex, 3},
    {"d3d_transform_set_identity", F3D_SetIdentity, 0},
    {"d3d_transform_set_translation", F3D_SetTranslation, 3},
    {"d3d_transform_set_scaling", F3D_SetScaling, 3},
    {"d3d_transform_set_rotation_x", F3D_SetRotationX, 1},
    {"d3d_transform_set_rotation_y", F3D_SetRotationY, 1},
    {"d3d_transform_set_rotation_z", F3D_SetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F3D_SetRotationAxis, 4},
    {"d3d_transform_add_translation", F3D_AddTranslation, 3},
    {"d3d_transform_add_scaling", F3D_AddScaling, 3},
    {"d3d_transform_add_rotation_x", F3D_AddRotationX, 1},
    {"d3d_transform_add_rotation_y", F3D_AddRotationY, 1},
    {"d3d_transform_add_rotation_z", F3D_AddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F3D_AddRotationAxis, 4},
    {"d3d_transform_stack_clear", F3D_StackClear, 0},
    {"d3d_transform_stack_empty", F3D_StackOp<TransformStack_Empty>, 0},
    {"d3d_transform_stack_push", F3D_StackOp<TransformStack_Push>, 0},
    {"d3d_transform_stack_pop", F3D_StackOp<TransformStack_Pop>, 0},
    {"d3d_transform_stack_top", F3D_StackOp<TransformStack_Top>, 0},
    {"d3d_transform_stack_discard", F3D_StackOp<TransformStack_Discard>, 0},
    {"d3d_light_define_ambient", F3D_LightAmbient, 1},
    {"d3d_light_define_direction", F3D_LightDirection, 5},
    {"d3d_light_define_point", F3D_LightPoint, 6},
    {"d3d_light_enable", F3D_LightEnable, 2},
    {"d3d_model_create", F3D_ModelCreate, 0},
    {"d3d_model_destroy", F3D_ModelDestroy, 1},
    {"d3d_model_clear", F3D_ModelClear, 1},
    {"d3d_model_load", F3D_ModelLoad, 2},
    {"d3d_model_save", F3D_ModelSave, 2},
    {"d3d_model_draw", F3D_ModelDraw, 5},
    {"d3d_model_primitive_begin", F3D_ModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F3D_ModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F3D_ModelVertex, 4},
    {"d3d_model_vertex_color", F3D_ModelVertexColour, 6},
    {"d3d_model_vertex_colour", F3D_ModelVertexColour, 6},
    {"d3d_model_vertex_texture", F3D_ModelVertexTexture, 6},
    {"d3d_model_vertex_texture_color", F3D_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_texture_colour", F3D_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_normal", F3D_ModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F3D_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F3D_ModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F3D_ModelVertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_colour", F3D_ModelVertexNormalTextureColour, 11},
    {"d3d_model_block", F3D_ModelBlock, 9},
    {"d3d_model_cylinder", F3D_ModelCylinder, 11},
    {"d3d_model_cone", F3D_ModelCone, 11},
    {"d3d_model_ellipsoid", F3D_ModelEllipsoid, 10},
    {"d3d_model_wall", F3D_ModelWall, 9},
    {"d3d_model_floor", F3D_ModelFloor, 9},
};
// Catches an entry lost or added by accident. The number counts script names and not routines, so
// the color and colour spellings count separately; change it together with the table.
static_assert(sizeof(k3DEntries) / sizeof(k3DEntries[0]) == 93);

}  // namespace

// Builds a matrix for row vectors, with the translation in the last row. The angles are radians
// about x, y and z; a point is turned about y, then x, then z, then scaled, then moved.
void Matrix_BuildTransform(DeviceMatrix* out, float x, float y, float z, float a, float b, float c, float xs,
                           float ys, float zs) {
  const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
              cc = std::cos(c);
  float* m = out->m;
  // Each scale multiplies a whole column, which is what puts scaling after the rotation and leaves
  // the translation unscaled. With only c at -90 degrees, sc is -1 and cc is 0, so for ys = 2 this
  // row is about (0, -2, 0) and the point (1, 0, 0) goes to (0, -2, 0) before the move.
  m[0] = (cc * cb - sb * sa * sc) * xs, m[1] = (sb * sa * cc + sc * cb) * ys, m[2] = -sb * ca * zs, m[3] = 0;
  m[4] = -sc * ca * xs, m[5] = cc * ca * ys, m[6] = sa * zs, m[7] = 0;
  m[8] = (sa * sc * cb + cc * sb) * xs, m[9] = (sc * sb - sa * cc * cb) * ys, m[10] = cb * ca * zs, m[11] = 0;
  m[12] = x, m[13] = y, m[14] = z, m[15] = 1;
}

// Derives six planes from the columns of view times projection. A row vector times this matrix
// gives clip x, y, z and w as dot products with columns 0 to 3, so a limit such as x >= -w turns
// into a plane made of C3 + C0. The normals point inward, so a point inside gives no negative
// value.
void Frustum_Build() {
  DeviceMatrix view, projection, vp;
  Graphics_GetMatrix(0, &view);
  Graphics_GetMatrix(1, &projection);
  // The view must come first for row vectors. The world matrix is left out, so the planes are in
  // world space and spheres must be given in world coordinates.
  Matrix_Multiply(&vp, view, projection);
  const float* m = vp.m;
  // Writes column j plus sign times column k, one component per row. For k = 0, sign = 1 and j =
  // 3, the first component is m[3] + m[0] and the last is m[15] + m[12].
  auto column = [m](int k, float sign, int j, float* out) {
    for (int r = 0; r < 4; ++r) out[r] = m[r * 4 + j] + sign * m[r * 4 + k];
  };
  column(0, 1, 3, FrustumPlanes()[0]);   // C3 + C0
  column(0, -1, 3, FrustumPlanes()[1]);  // C3 - C0
  column(1, -1, 3, FrustumPlanes()[2]);  // C3 - C1
  column(1, 1, 3, FrustumPlanes()[3]);   // C3 + C1
  // The near plane is column 2 alone, because Direct3D clip depth runs from 0 to w, so its lower
  // limit is z >= 0 and not z >= -w.
  for (int r = 0; r < 4; ++r) FrustumPlanes()[4][r] = m[r * 4 + 2];
  column(2, -1, 3, FrustumPlanes()[5]);  // C3 - C2
  for (auto& p : FrustumPlanes()) {
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A degenerate plane (a zero column) cannot be normalised; it is kept as it is.
    if (length == 0.0f) continue;
    // All four components are divided, the constant term too, or the plane would shift. (0, 0, 2,
    // -4) has length 2 and becomes (0, 0, 1, -2), after which the plane equation gives a true
    // distance.
    for (float& v : p) v /= length;
  }
}

// Rejects a sphere only when it lies wholly behind one plane, so one just outside a corner of the
// frustum can still be accepted; that suits culling, where drawing too much does no harm. It
// relies on Frustum_Build having normalised the planes, since the radius is added directly to a
// distance.
bool Frustum_TestSphere(float x, float y, float z, float r) {
  for (const auto& p : FrustumPlanes())
    if (p[0] * x + p[1] * y + p[2] * z + p[3] + r < 0) return false;
  return true;
}

// Gives read-only access to the live planes and not a copy, so a held reference shows later builds
// and resets.
const float (&Frustum_Planes())[6][4] { return FrustumPlanes(); }

void Init3DFunctions() { Builtin_RegisterTable(k3DEntries); }

// Gives the shader module the function that supplies its light data, so that module need not
// depend on the light store directly.
void FunctionD3D_Install() { Shader_SetLightsSource(Light_FillShaderLights); }

// Discards the planes of the last build; call frustum_build again before relying on sphere tests.
void FunctionD3D_Reset() { Frustum_ResetPlanes(); }
