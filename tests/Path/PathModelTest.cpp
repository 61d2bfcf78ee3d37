// Path polylines, lengths and positions against an independent python model
// (path_model.py) of the straight and smooth subdivision.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <sstream>
#include <string>
#include <vector>

#include "Path/Path.h"
#include "TestUtil.h"

namespace {

// Runs each path description through two routes: Make turns it into a CPath, and ModelInput writes
// it as JSON for the python model, whose answer the first test compares by index. Both routes read
// the same fields, so precision has to stay within 0 to 8 and kind at 0 or 1: SetPrecision turns
// 12 into 8, while the model would still be sent 12. The name never reaches the model; it only
// labels failures.
struct Spec {
  const char* name;
  std::vector<PathPoint> points;
  int32_t kind;
  bool closed;
  int32_t precision;
};

// Sent to the model with each path and walked again in the comparison, so index k means the same
// position on both sides. -0.5 and 1.5 lie outside the path's 0 to 1 range and pin what happens
// beyond either end.
const std::vector<float> kPositions = {-0.5f, 0.0f, 0.1f, 0.25f, 0.333f, 0.5f, 0.77f, 0.999f, 1.0f, 1.5f};

// KnownValues picks entries 0, 2 and 6 by index, so new specs belong at the end of the list.
std::vector<Spec> Specs() {
  // Shared by an open and a closed entry, so that those two differ in nothing but the closed flag.
  const std::vector<PathPoint> medusa = {{448, -32, 100}, {420, 60, 100}, {380, 140, 120}, {300, 200, 100},
                                         {220, 230, 100}, {160, 220, 150}, {100, 170, 100}, {70, 100, 100},
                                         {80, 40, 100},   {130, 0, 100},   {200, -40, 200}};
  return {
      {"straight closed triangle", {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 0, true, 4},
      {"straight open", {{0, 0, 100}, {30, 40, 50}, {30, 100, 200}}, 0, false, 4},
      {"smooth open precision 0", {{0, 0, 100}, {50, 80, 100}, {100, 0, 100}}, 1, false, 0},
      {"smooth open precision 4", medusa, 1, false, 4},
      {"smooth closed precision 4", medusa, 1, true, 4},
      {"smooth open precision 8", {{0, 0, 100}, {300, 0, 100}, {300, 300, 300}, {0, 300, 100}}, 1, false, 8},
      {"smooth open, points close together", {{0, 0, 100}, {1, 1, 100}, {2, 0, 100}, {3, 1, 100}}, 1, false, 3},
      {"smooth open one point", {{5, 6, 100}}, 1, false, 4},
      {"smooth open two points", {{0, 0, 100}, {10, 0, 100}}, 1, false, 4},
      {"empty", {}, 0, false, 4},
  };
}

CPath Make(const Spec& s) {
  CPath p;
  p.SetKind(s.kind);
  p.SetClosed(s.closed);
  p.SetPrecision(s.precision);
  for (const PathPoint& pt : s.points) p.AddPoint(pt.x, pt.y, pt.speed);
  return p;
}

// Builds one JSON array with an object per spec, in the order of specs; the test relies on that
// order when it pairs results with paths.
std::string ModelInput(const std::vector<Spec>& specs) {
  std::ostringstream out;
  // Nine significant digits carry a float through text unchanged. The stream's default of six
  // would send 0.333f as 0.333 instead of 0.333000004, and the model would work from slightly
  // different input.
  out.precision(9);
  out << "[";
  for (size_t i = 0; i < specs.size(); ++i) {
    const Spec& s = specs[i];
    out << (i ? "," : "") << "{\"kind\":" << s.kind << ",\"closed\":" << (s.closed ? "true" : "false")
        << ",\"precision\":" << s.precision << ",\"points\":[";
    for (size_t k = 0; k < s.points.size(); ++k)
      out << (k ? "," : "") << "[" << s.points[k].x << "," << s.points[k].y << "," << s.points[k].speed << "]";
    out << "],\"positions\":[";
    for (size_t k = 0; k < kPositions.size(); ++k) out << (k ? "," : "") << kPositions[k];
    out << "]}";
  }
  out << "]";
  return out.str();
}

// Reads one column of a model row: 0 is x, 1 is y, 2 is speed and, for computed points, 3 is
// length. json-c gives 0 for a missing element, so a short row shows up as a wrong value.
double At(json_object* array, size_t i) { return json_object_get_double(json_object_array_get_idx(array, i)); }

TEST(PathModel, PolylinesLengthsAndPositionsMatchTheModel) {
  const std::vector<Spec> specs = Specs();
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("paths.json"), ModelInput(specs));
  // Starts as a failure, so the check below passes only if the call stores 0.
  int status = -1;
  const std::string output = testutil::RunCommand(
      "/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() + "/tests/Path/path_model.py") + " " +
          testutil::ShellQuote(dir.File("paths.json")),
      &status);
  ASSERT_EQ(status, 0) << output;
  json_object* root = json_tokener_parse(output.c_str());
  ASSERT_NE(root, nullptr) << output;
  ASSERT_EQ(json_object_array_length(root), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const Spec& s = specs[i];
    const CPath p = Make(s);
    json_object* model = json_object_array_get_idx(root, i);
    // json-c lends these three without raising their reference counts; they live as long as root
    // and must not be released on their own.
    json_object *computed, *length, *positions;
    ASSERT_TRUE(json_object_object_get_ex(model, "computed", &computed));
    ASSERT_TRUE(json_object_object_get_ex(model, "length", &length));
    ASSERT_TRUE(json_object_object_get_ex(model, "positions", &positions));
    // Fatal because the loop below uses k for both lists.
    ASSERT_EQ(p.Computed().size(), json_object_array_length(computed)) << s.name;
    for (size_t k = 0; k < p.Computed().size(); ++k) {
      json_object* q = json_object_array_get_idx(computed, k);
      const PathComputedPoint& c = p.Computed()[k];
      // The model's doubles are narrowed first, so that both sides are floats and the comparison
      // allows only a few units in the last place.
      EXPECT_FLOAT_EQ(c.x, static_cast<float>(At(q, 0))) << s.name << " point " << k;
      EXPECT_FLOAT_EQ(c.y, static_cast<float>(At(q, 1))) << s.name << " point " << k;
      EXPECT_FLOAT_EQ(c.speed, static_cast<float>(At(q, 2))) << s.name << " point " << k;
      EXPECT_FLOAT_EQ(c.length, static_cast<float>(At(q, 3))) << s.name << " point " << k;
    }
    EXPECT_FLOAT_EQ(p.GetLength(), static_cast<float>(json_object_get_double(length))) << s.name;
    for (size_t k = 0; k < kPositions.size(); ++k) {
      json_object* q = json_object_array_get_idx(positions, k);
      const PathComputedPoint at = p.GetPosition(kPositions[k]);
      // Positions get an absolute tolerance of a thousandth, looser than the one for the polyline
      // points they are derived from.
      EXPECT_NEAR(at.x, At(q, 0), 1e-3) << s.name << " at " << kPositions[k];
      EXPECT_NEAR(at.y, At(q, 1), 1e-3) << s.name << " at " << kPositions[k];
      EXPECT_NEAR(at.speed, At(q, 2), 1e-3) << s.name << " at " << kPositions[k];
    }
  }
  json_object_put(root);
}

TEST(PathModel, KnownValues) {
  const CPath triangle = Make(Specs()[0]);
  // Two sides of 100 and the closing diagonal of 141.4214 add up to 341.4214; left open, the path
  // would measure 200.
  EXPECT_NEAR(triangle.GetLength(), 341.4214, 1e-3);
  const PathComputedPoint half = triangle.GetPosition(0.5f);
  // Half the length is 170.7107. The first side uses up 100 and ends at x 100, and the remaining
  // 70.7107 runs down the second side.
  EXPECT_NEAR(half.x, 100, 1e-4);
  EXPECT_NEAR(half.y, 70.7107, 1e-3);
  const CPath flat = Make(Specs()[2]);
  ASSERT_EQ(flat.Computed().size(), 2u) << "precision 0: only the first and last control points";
  // Four control points make two ends and two inner ones, 4 in total: at this spacing precision 3
  // adds nothing further.
  const CPath close = Make(Specs()[6]);
  EXPECT_EQ(close.Computed().size(), 4u) << "one point per inner control point, besides the ends";
}

}  // namespace
