/*
 * Draws the debug form and its child windows into pixel buffers and turns input on them into
 * changes of the form's model. DebugView_Paint brings each window in line with the model, and
 * repaints one when a string built from its contents differs from the string of its last painting.
 * Clicks and closing come in through DebugView_Procedure, list keys and the wheel through
 * DebugForm_HandleMessage; both ignore input while the form is updating and repaint after handling
 * it, except when the form itself is closed. Clicks are tested against the geometry that painting
 * uses, so the two must change together.
 */
#include "Debug/DebugView.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "Debug/DebugToolsState.h"
#include "Debug/DebugWindow.h"
#include "Font/Font.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/ImageFile.h"
#include "Host/ToolWindow.h"
#include "Host/HostWindow.h"

namespace {

constexpr uint32_t kPaintFace = 0xfff0f0f0u, kPaintWhite = 0xffffffffu, kPaintBlack = 0xff000000u, kPaintBorder = 0xff808080u,
                   kPaintButton = 0xffe1e1e1u, kPaintButtonEdge = 0xffadadadu, kPaintHighlight = 0xff3399ffu,
                   kPaintHeader = 0xffd8d8d8u, kPaintTrack = 0xffe8e8e8u, kPaintThumb = 0xffa0a0a0u;
constexpr int32_t kFontSheetWidth = 256, kFontSheetHeight = 128;
constexpr int32_t kBaseline = 12;  // below a text's top
constexpr int32_t kViewFormWidth = 580, kViewFormHeight = 557;
constexpr int32_t kViewButtonHeight = 22, kReadoutTop = 86;  // below three rows of buttons
constexpr int32_t kViewHeaderHeight = 18;
constexpr int32_t kKeyEnter = 13, kKeyEscape = 27;
// Child windows are known by their record index from 0 up, so the form and "no window" take
// negative values.
constexpr int32_t kWhichForm = -1, kWhichNone = -2;

DebugViewState& ViewState() { return DebugTools_State().view; }

const uint8_t* ViewGlyph(int32_t code) {
  if (code < kBuiltinFontFirst || code > kBuiltinFontLast) return nullptr;
  // Each glyph has four bytes, which Text reads as its left, top, width and height on the sheet.
  return Font_BuiltinRectangles() + (code - kBuiltinFontFirst) * 4;
}

// The glyph sheet's alpha, decoded once from the built-in image.
const std::vector<uint8_t>& FontCoverage() {
  DebugViewState& v = ViewState();
  if (v.font_loaded) return v.font;
  // Set before decoding, so a failed image is not tried again at every text. The coverage then
  // stays empty, and Text moves its pen without drawing.
  v.font_loaded = true;
  const uint8_t* data = nullptr;
  size_t size = 0;
  ImageFileResult image;
  std::string error;
  if (!Graphics_BuiltinImageBytes(kBuiltinFontImage, &data, &size) || !ImageFile_Decode(data, size, &image, &error) ||
      image.width != kFontSheetWidth || image.height != kFontSheetHeight)
    return v.font;
  v.font.resize(static_cast<size_t>(kFontSheetWidth * kFontSheetHeight));
  // Pixels are four bytes each and the fourth is the alpha; the glyph's colour comes from the
  // caller of Text.
  for (size_t i = 0; i < v.font.size(); ++i) v.font[i] = image.pixels[i * 4 + 3];
  return v.font;
}

// Mixes each colour channel and makes the result opaque. Adding 127 rounds to the nearest value: 0
// under 100 at alpha 50 is 5127 / 255 = 20, where plain division would give 19. Alpha 255 gives
// the upper colour exactly.
uint32_t ViewBlend(uint32_t under, uint32_t over, uint32_t alpha) {
  uint32_t out = 0xff000000u;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (under >> shift) & 0xffu, b = (over >> shift) & 0xffu;
    out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  }
  return out;
}

const char* const kInstanceHeaders[3] = {"ID", "Object Name", "Sprite Name"};

// Column widths in dialog units, left to right, per kind of child window.
void ColumnUnits(int32_t index, int32_t units[3]) {
  // Just the proportions matter, since DebugView_ChildColumn divides by their sum: three ones
  // split the width evenly, while 139 and 196 give the first column about 41 percent.
  units[0] = units[1] = units[2] = 1;
  if (index == kDebugGlobals) units[0] = 139, units[1] = 196;
  else if (index >= kDebugFirstLocals && index <= kDebugLastLocals) units[0] = 140, units[1] = 208;
}

int32_t RectWidth(const DebugRect& r) { return r.right - r.left; }

// ---- Which window ----------------------------------------------------------------------

int32_t ViewWhich(uint32_t id) {
  DebugViewState& v = ViewState();
  // 0 is what DebugView_WindowId answers for a window that does not exist, so it must match none.
  if (id == 0) return kWhichNone;
  if (v.form.tool && v.form.tool->Id() == id) return kWhichForm;
  for (int32_t i = 0; i < kDebugNoWindow; ++i)
    if (v.children[i].tool && v.children[i].tool->Id() == id) return i;
  return kWhichNone;
}

// ---- Painting --------------------------------------------------------------------------

void PaintList(DebugCanvas* c, const DebugList& list, int32_t left, int32_t top, int32_t width, int32_t bottom,
               int32_t offset) {
  for (int32_t row = 0; row < list.Count(); ++row) {
    const int32_t y = top + offset + row * kDebugItemHeight;
    // Rows are drawn whole or not at all, because Text clips at the right and at the canvas edges
    // but not at the list's top or bottom. A row partly above the list is skipped, and the first
    // one that would cross the bottom ends the painting.
    if (y < top) continue;
    if (y + kDebugItemHeight > bottom) break;
    const bool on = list.selected[static_cast<size_t>(row)] != 0;
    if (on) c->Fill(left, y, width, kDebugItemHeight, kPaintHighlight);
    c->Text(left + 3, y + 1, on ? kPaintWhite : kPaintBlack, list.rows[static_cast<size_t>(row)], left + width - 2);
  }
}

void PaintButton(DebugCanvas* c, const DebugButton& b, bool checked) {
  // The check box is the one button that uses the checked flag. Its label starts 18 pixels in,
  // past the 13 pixel box, and FormClick accepts the whole rectangle, label included.
  if (b.id == kDebugDisplayFps) {
    c->Fill(b.x, b.y + 4, 13, 13, kPaintWhite);
    c->Frame(b.x, b.y + 4, 13, 13, kPaintBorder);
    if (checked) c->Fill(b.x + 3, b.y + 7, 7, 7, kPaintBlack);
    c->Text(b.x + 18, b.y + 4, kPaintBlack, b.label, b.x + b.w);
    return;
  }
  c->Fill(b.x, b.y, b.w, b.h, kPaintButton);
  c->Frame(b.x, b.y, b.w, b.h, kPaintButtonEdge);
  c->Text(b.x + 6, b.y + 4, kPaintBlack, b.label, b.x + b.w - 2);
}

std::string FormContent(const DebugForm& f) {
  // Whatever PaintForm draws from the model has to be in this key, or a change of it would not
  // reach the screen. The byte after each row tells selected from unselected, and 0x03 ends a
  // list, so a row that moves from one list to the other changes the key.
  std::string key = f.display_fps ? "F1" : "F0";
  key += ViewState().lists_focused ? '1' : '0';
  for (const std::string& r : f.readouts) key += r + '\n';
  for (const DebugList* list : {&f.expressions, &f.values}) {
    for (int32_t i = 0; i < list->Count(); ++i)
      key += list->rows[static_cast<size_t>(i)] + (list->selected[static_cast<size_t>(i)] ? "\x01" : "\x02");
    key += '\x03';
  }
  return key;
}

void PaintForm(DebugCanvas* c, const DebugForm& f) {
  // Resizing fills the whole canvas with the face colour, so nothing of the previous picture has
  // to be erased.
  c->Resize(kViewFormWidth, kViewFormHeight, kPaintFace);
  for (const DebugButton& b : DebugView_Buttons()) PaintButton(c, b, f.display_fps);
  // Readouts go two to a row, left then right: readout 3 lands at x 8 + 290 = 298 and y 86 + 16 =
  // 102.
  for (int32_t i = 0; i < kReadCount; ++i)
    c->Text(8 + (i % 2) * 290, kReadoutTop + (i / 2) * 16, kPaintBlack, f.readouts[i], 8 + (i % 2) * 290 + 280);
  const int32_t bottom = kViewFormHeight - 4;
  for (const auto& [left, width, list] : {std::tuple{kDebugFormExpressionsLeft, kDebugFormExpressionsWidth, &f.expressions},
                                          std::tuple{kDebugFormValuesLeft, kDebugFormValuesWidth, &f.values}}) {
    c->Fill(left, kDebugFormListTop, width, bottom - kDebugFormListTop, kPaintWhite);
    c->Frame(left, kDebugFormListTop, width, bottom - kDebugFormListTop, kPaintBorder);
    PaintList(c, *list, left + 1, kDebugFormListTop + 1, width - 2, bottom - 1, 0);
  }
}

std::string ChildContent(const DebugWindowRecord& r) {
  // The scroll values and the window's size belong to the key because the visible rows, the thumb
  // and the column widths follow from them.
  std::string key = r.caption + '\x04' + std::to_string(r.scroll_position) + ',' + std::to_string(r.scroll_max) + ',' +
                    std::to_string(r.page) + ',' + std::to_string(RectWidth(r.window)) + 'x' +
                    std::to_string(r.window.Height());
  for (int32_t c = 0; c < r.columns; ++c) {
    const DebugList& list = r.lists[c];
    for (int32_t i = 0; i < list.Count(); ++i)
      key += list.rows[static_cast<size_t>(i)] + (list.selected[static_cast<size_t>(i)] ? "\x01" : "\x02");
    key += '\x03';
  }
  return key;
}

// The scroll bar's thumb: top and height within the track.
void ViewThumb(const DebugWindowRecord& r, int32_t track_top, int32_t track, int32_t* top, int32_t* height) {
  // With scroll_max 99, page 20 and a track of 200, the range is 100 and the thumb is 200 * 20 /
  // 100 = 40 high. It keeps at least 10 pixels for long lists, and the upper bound is raised to 10
  // as well so that the clamp's limits stay in order.
  const int32_t range = std::max(r.scroll_max + 1, 1);
  *height = std::clamp(track * std::max(r.page, 1) / range, 10, std::max(track, 10));
  // The last position is the one whose page ends at scroll_max: 99 - 20 + 1 = 80 in the same
  // example. Position 40 puts the thumb 160 * 40 / 80 = 80 below the track's top, and position 80
  // puts its foot at the track's end. When everything fits this is 0, and the division is skipped.
  const int32_t last = std::max(0, r.scroll_max - std::max(r.page, 1) + 1);
  *top = track_top + (last > 0 ? (track - *height) * r.scroll_position / last : 0);
}

void PaintChild(DebugCanvas* c, const DebugWindowRecord& r, int32_t index) {
  // The floor of 40 gives even a collapsed window a canvas to paint on.
  const int32_t w = std::max(RectWidth(r.window), 40), h = std::max(r.window.Height(), 40);
  c->Resize(w, h, kPaintWhite);
  const int32_t top = DebugView_ChildRowsTop(index);
  for (int32_t col = 0; col < r.columns; ++col) {
    int32_t left = 0, width = 0;
    DebugView_ChildColumn(r, index, col, &left, &width);
    if (index == kDebugInstances) {
      c->Fill(left, 0, width, kViewHeaderHeight, kPaintHeader);
      c->Frame(left, 0, width, kViewHeaderHeight, kPaintBorder);
      c->Text(left + 4, 2, kPaintBlack, kInstanceHeaders[col], left + width - 2);
    }
    PaintList(c, r.lists[col], left, top, width, h, r.scroll_offset);
    // The divider takes the last pixel of the column to the left, which is already painted, so it
    // also cuts through that column's highlight.
    if (col > 0) c->Fill(left - 1, top, 1, h - top, kPaintBorder);
  }
  // The one scroll bar of all the columns.
  const int32_t x = w - kDebugScrollBarWidth;
  c->Fill(x, top, kDebugScrollBarWidth, h - top, kPaintTrack);
  c->Fill(x, top, kDebugScrollBarWidth, kDebugScrollBarWidth, kPaintButton);
  c->Fill(x, h - kDebugScrollBarWidth, kDebugScrollBarWidth, kDebugScrollBarWidth, kPaintButton);
  const int32_t track_top = top + kDebugScrollBarWidth, track = h - top - 2 * kDebugScrollBarWidth;
  // Without room between the end buttons, or with nothing to scroll, the bar is drawn without a
  // thumb.
  if (track > 0 && r.scroll_max > 0) {
    int32_t thumb_top = 0, thumb = 0;
    ViewThumb(r, track_top, track, &thumb_top, &thumb);
    c->Fill(x + 2, thumb_top, kDebugScrollBarWidth - 4, thumb, kPaintThumb);
  }
}

// Puts the tool window where the model says, or takes the user's move into
// the model.
void ViewPlace(DebugViewWindow* vw, DebugRect* model) {
  if (!vw->tool) return;
  // The placed rectangle is the position last agreed by model and window. A model that differs
  // from it was moved by the program, and this wins over a move by the user in the same pass.
  const bool moved_by_model = model->left != vw->placed.left || model->top != vw->placed.top;
  if (moved_by_model || !vw->shown) {
    vw->tool->Move(model->left, model->top);
    vw->placed = *model;
    return;
  }
  int32_t left = 0, top = 0;
  // Here the model has not moved, so a different window position is the user's doing: with model
  // and placed at 100 and the window at 140, the model becomes 140 and keeps its size. If the
  // position cannot be read, the model stays.
  if (!vw->tool->Position(&left, &top) || (left == model->left && top == model->top)) return;
  const int32_t w = RectWidth(*model), h = model->Height();
  *model = {left, top, left + w, top + h};
  vw->placed = *model;
}

// Makes, shows, hides and paints one window; false when the host has no desktop.
bool ViewSync(DebugViewWindow* vw, bool want, DebugRect* rect, const char* caption, const std::string& content,
          const std::function<void(DebugCanvas*)>& paint) {
  if (!want) {
    // A hidden window keeps its tool window and its painted key, so showing it again with the same
    // contents needs no new painting.
    if (vw->tool && vw->shown) vw->tool->Show(false);
    vw->shown = false;
    return true;
  }
  if (!vw->tool) {
    if (ViewState().no_desktop) return false;
    vw->tool = Display_Host().CreateToolWindow(std::max(RectWidth(*rect), 1), std::max(rect->Height(), 1), caption);
    if (!vw->tool) {
      // The failure is remembered, so later paints do not try to create windows again.
      ViewState().no_desktop = true;
      return false;
    }
    // A new tool window has no picture yet; an emptied key forces the painting below.
    vw->painted.clear();
  }
  ViewPlace(vw, rect);
  // The picture is presented before Show, so a window does not appear with old contents. The
  // caption is renewed just here, which suffices because a child's caption is part of its key and
  // the form's is fixed.
  if (content != vw->painted) {
    paint(&vw->canvas);
    vw->tool->SetCaption(caption);
    vw->tool->Present(vw->canvas.pixels.data(), vw->canvas.width, vw->canvas.height);
    vw->painted = content;
  }
  if (!vw->shown) vw->tool->Show(true);
  vw->shown = true;
  return true;
}

// ---- Input -----------------------------------------------------------------------------

void FormClick(DebugForm* f, int32_t x, int32_t y) {
  for (const DebugButton& b : DebugView_Buttons()) {
    if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
    // The check box passes the state it should change to; the other buttons pass false. Returning
    // here leaves lists_focused alone, so the lists keep the keyboard after a button is clicked.
    DebugForm_Command(b.id, b.id == kDebugDisplayFps ? !f->display_fps : false);
    return;
  }
  const bool in_lists = y >= kDebugFormListTop && y < kViewFormHeight - 4 &&
                        ((x >= kDebugFormExpressionsLeft && x < kDebugFormExpressionsLeft + kDebugFormExpressionsWidth) ||
                         (x >= kDebugFormValuesLeft && x < kDebugFormValuesLeft + kDebugFormValuesWidth));
  // A click outside both lists takes the keyboard and the wheel away from them until a list is
  // clicked again.
  ViewState().lists_focused = in_lists;
  if (!in_lists) return;
  const int32_t row = (y - kDebugFormListTop - 1) / kDebugItemHeight;
  // A click below the last row keeps the selection. Expressions and values run in parallel, so the
  // same row is selected in both.
  if (row >= f->expressions.Count()) return;
  f->expressions.Select(row);
  f->values.Select(row);
}

void ChildClick(DebugWindowRecord* r, int32_t index, const WindowEvent& e) {
  const int32_t w = RectWidth(r->window), h = r->window.Height();
  const int32_t top = DebugView_ChildRowsTop(index);
  // Clicks on the column headers do nothing.
  if (e.y < top) return;
  if (e.x >= w - kDebugScrollBarWidth) {
    const int32_t track_top = top + kDebugScrollBarWidth, track = h - top - 2 * kDebugScrollBarWidth;
    // When there is no room for a track, the thumb counts as empty at the track's top.
    int32_t thumb_top = track_top, thumb = 0;
    if (track > 0) ViewThumb(*r, track_top, track, &thumb_top, &thumb);
    // The end buttons are tested before the thumb, and the rest of the track pages up or down. A
    // click on the thumb itself matches none of these and is swallowed.
    if (e.y < track_top) r->Scroll(DebugScroll::LineUp, 0);
    else if (e.y >= h - kDebugScrollBarWidth) r->Scroll(DebugScroll::LineDown, 0);
    else if (e.y < thumb_top) r->Scroll(DebugScroll::PageUp, 0);
    else if (e.y >= thumb_top + thumb) r->Scroll(DebugScroll::PageDown, 0);
    return;
  }
  // This undoes the placing in PaintList: with an offset of minus three item heights, a click on
  // the first visible row gives 3.
  const int32_t row = (e.y - top - r->scroll_offset) / kDebugItemHeight;
  if (row < 0 || row >= r->Rows()) return;
  if (index == kDebugInstances) {
    DebugInstances_Select(row);
  } else if (index == kDebugMessages) {
    // With Ctrl this row's mark is flipped; a plain click resets the selection with -1 first and
    // then marks the row.
    const bool on = e.ctrl_down ? !r->lists[0].selected[static_cast<size_t>(row)] : true;
    if (!e.ctrl_down) r->lists[0].Select(-1);
    r->lists[0].SetSelected(row, on);
  } else {
    r->SyncSelection(row);
  }
  // The double-click handlers are not told the row, so the selection has to be updated before they
  // run.
  if (e.clicks < 2) return;
  if (index == kDebugGlobals) DebugGlobals_DoubleClick();
  else if (index == kDebugInstances) DebugInstances_DoubleClick();
  else if (index >= kDebugFirstLocals && index <= kDebugLastLocals) DebugInstanceVars_DoubleClick(r);
}

}  // namespace

// ---- Canvas ----------------------------------------------------------------------------

void DebugCanvas::Resize(int32_t w, int32_t h, uint32_t colour) {
  // Negative sizes become 0, which keeps the pixel count valid and every later drawing loop empty.
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

void DebugCanvas::Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  // The box is cut to the canvas, so callers may pass one that sticks out: x -5 with width 10
  // fills columns 0 to 4.
  const int32_t x1 = std::max(x, 0), y1 = std::max(y, 0);
  const int32_t x2 = std::min(x + w, width), y2 = std::min(y + h, height);
  for (int32_t j = y1; j < y2; ++j)
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(j) * width + x1, std::max(x2 - x1, 0), colour);
}

void DebugCanvas::Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  Fill(x, y, w, 1, colour);
  Fill(x, y + h - 1, w, 1, colour);
  Fill(x, y, 1, h, colour);
  Fill(x + w - 1, y, 1, h, colour);
}

int32_t DebugCanvas::Text(int32_t x, int32_t y, uint32_t colour, const std::string& text, int32_t clip) {
  const std::vector<uint8_t>& font = FontCoverage();
  // With the clip no wider than the canvas, and a glyph drawn just when it ends at or before the
  // clip, the pixel loop needs no check against the right edge.
  clip = std::min(clip, width);
  int32_t pen = x;
  for (const char ch : text) {
    const uint8_t* g = ViewGlyph(static_cast<uint8_t>(ch));
    // A byte the font does not cover is drawn as a question mark.
    if (!g) g = ViewGlyph('?');
    // Glyphs differ in height but share a baseline: one 15 high starts at y + 12 - 12 = y, one 10
    // high at y + 12 - 7 = y + 5.
    const int32_t gw = g[2], gh = g[3];
    if (pen + gw > clip) break;
    // Every glyph's baseline lies 3 pixels above its cell's foot.
    const int32_t top = y + kBaseline - (gh - 3);
    if (!font.empty() && ch != ' ') {
      for (int32_t j = 0; j < gh; ++j) {
        const int32_t py = top + j;
        if (py < 0 || py >= height) continue;
        for (int32_t i = 0; i < gw; ++i) {
          const int32_t px = pen + i;
          const uint32_t a = font[static_cast<size_t>((g[1] + j) * kFontSheetWidth + g[0] + i)];
          // Text may start left of the canvas; its hidden pixels are skipped while the pen still
          // advances.
          if (px < 0 || a == 0) continue;
          uint32_t& p = pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
          p = ViewBlend(p, colour, a);
        }
      }
    }
    pen += gw;
  }
  return pen;
}

// Reads just the glyph rectangles, so buttons can be laid out even if the sheet's image could not
// be decoded.
int32_t DebugCanvas_TextWidth(const std::string& text) {
  int32_t w = 0;
  for (const char ch : text)
    if (const uint8_t* g = ViewGlyph(static_cast<uint8_t>(ch))) w += g[2];
  return w;
}

// ---- Geometry --------------------------------------------------------------------------

int32_t DebugView_ChildRowsTop(int32_t record) { return record == kDebugInstances ? kViewHeaderHeight + 1 : 1; }

void DebugView_ChildColumn(const DebugWindowRecord& record, int32_t index, int32_t c, int32_t* left, int32_t* width) {
  // The scroll bar and a pixel on each side are left out. The floor keeps the area from going
  // negative in a window narrower than its scroll bar.
  const int32_t area = std::max(RectWidth(record.window) - kDebugScrollBarWidth - 2, record.columns);
  int32_t units[3];
  ColumnUnits(index, units);
  int32_t total = 0;
  for (int32_t i = 0; i < record.columns; ++i) total += units[i];
  int32_t before = 0;
  // Both edges come from running sums, so rounding leaves no gap or overlap between columns: an
  // area of 100 in three equal parts starts them at 1, 34 and 67, with widths 33, 33 and 34.
  for (int32_t i = 0; i < c; ++i) before += units[i];
  *left = 1 + area * before / std::max(total, 1);
  *width = 1 + area * (before + units[c]) / std::max(total, 1) - *left;
}

const std::vector<DebugButton>& DebugView_Buttons() {
  // Laid out once, at the first call; painting and FormClick share the list, so a button is
  // clicked where it is drawn.
  static const std::vector<DebugButton> buttons = [] {
    struct Item {
      int32_t id;
      const char* label;
      int32_t row;
    };
    // The toolbar's nine, then the Tools menu's and the "Display FPS" box.
    static const Item kItems[] = {
        {kDebugRun, "Run", 0},           {kDebugPause, "Pause", 0},
        {kDebugStep, "Step", 0},         {kDebugRestart, "Restart", 0},
        {kDebugStop, "Stop", 0},         {kDebugAddWatch, "Add Watch", 1},
        {kDebugChangeWatch, "Change Watch", 1}, {kDebugDeleteWatch, "Delete Watch", 1},
        {kDebugClearWatches, "Clear Watches", 1}, {kDebugShowGlobals, "Globals", 2},
        {kDebugShowInstances, "Instances", 2},   {kDebugShowMessages, "Messages", 2},
        {kDebugShowInstanceVars, "Instance Variables", 2}, {kDebugDisplayFps, "Display FPS", 2}};
    std::vector<DebugButton> out;
    int32_t x = 4, y = 4, row = 0;
    for (const Item& item : kItems) {
      // The extra width covers the label's indent plus 4 or more pixels: 18 + 4 for the check box,
      // 6 + 6 for a button.
      const int32_t extra = item.id == kDebugDisplayFps ? 22 : 12;
      const int32_t w = DebugCanvas_TextWidth(item.label) + extra;
      // A new row starts when the item asks for one or would pass the form's edge. Rows begin at
      // 4, 30 and 56, and the third ends at 78, above the readouts at 86. A fourth would begin at
      // 82 and run into them, so longer labels must still fit three rows.
      if (item.row != row || x + w > kViewFormWidth - 4) {
        row = item.row;
        x = 4;
        y += kViewButtonHeight + 4;
      }
      out.push_back({item.id, item.label, x, y, w, kViewButtonHeight});
      x += w + 2;
    }
    return out;
  }();
  return buttons;
}

// ---- The view --------------------------------------------------------------------------

void DebugView_Paint() {
  DebugForm* f = DebugForm_Get();
  if (!f) {
    DebugView_Close();
    return;
  }
  DebugViewState& v = ViewState();
  if (v.no_desktop) return;
  // Set before any window is made, so a new window's first input already has its receiver.
  HostToolWindow_SetProcedure(DebugView_Procedure);
  if (!ViewSync(&v.form, f->visible, &f->window, "Tindral Debugger", FormContent(*f),
            [f](DebugCanvas* c) { PaintForm(c, *f); }))
    return;
  for (int32_t i = 0; i < kDebugNoWindow; ++i) {
    DebugWindowRecord& r = f->records[i];
    // Child windows follow the form: hiding it hides them, while their own visible flags keep
    // their values.
    const bool want = f->visible && r.has_window && r.visible;
    // A paint of a window whose rows changed recomputes its scroll range first.
    if (want && r.dirty) {
      // This must come before ChildContent, whose key includes the scroll values.
      r.UpdateScrollRange();
      r.dirty = false;
    }
    if (!ViewSync(&v.children[i], want, &r.window, r.caption.c_str(), want ? ChildContent(r) : std::string(),
              [&r, i](DebugCanvas* c) { PaintChild(c, r, i); }))
      return;
  }
}

void DebugView_Close() {
  DebugViewState& v = ViewState();
  // Fresh records drop the tool windows together with their painted keys and placements, so the
  // next form starts clean. The decoded font and the no_desktop mark stay.
  v.form = DebugViewWindow();
  for (DebugViewWindow& w : v.children) w = DebugViewWindow();
  v.lists_focused = true;
}

uint32_t DebugView_WindowId(int32_t which) {
  const IToolWindow* tool = DebugView_Tool(which);
  return tool ? tool->Id() : 0;
}

IToolWindow* DebugView_Tool(int32_t which) {
  DebugViewState& v = ViewState();
  // Takes the numbers ViewWhich gives out: -1 for the form, a record index for a child; anything
  // else has no window.
  if (which == kWhichForm) return v.form.tool.get();
  if (which < 0 || which >= kDebugNoWindow) return nullptr;
  return v.children[which].tool.get();
}

void DebugView_Procedure(uint32_t window, const WindowEvent& e) {
  DebugForm* f = DebugForm_Get();
  // Input that arrives while the watches run (the byte code pumps messages)
  // must not change the lists under them.
  if (!f || f->updating) return;
  const int32_t which = ViewWhich(window);
  if (which == kWhichNone) return;
  if (which == kWhichForm) {
    if (e.kind == WindowEventKind::Close) {
      // Returns at once, since f points at the form that was just destroyed.
      DebugForm_Destroy();
      return;
    }
    if (e.kind == WindowEventKind::MouseDown && e.button == 1) FormClick(f, e.x, e.y);
  } else {
    DebugWindowRecord* r = &f->records[which];
    // Closing a child just hides it, and Enter and Escape do the same; its record stays in the
    // form and can be shown again.
    if (e.kind == WindowEventKind::Close ||
        (e.kind == WindowEventKind::KeyDown && (e.key == kKeyEnter || e.key == kKeyEscape)))
      r->Hide();
    else if (e.kind == WindowEventKind::MouseDown && e.button == 1)
      ChildClick(r, which, e);
  }
  // Painting fetches the form anew instead of using f, so it also copes with a click whose command
  // ended the form.
  DebugView_Paint();
}

void DebugForm_HandleMessage(const HostMessage& message) {
  DebugForm* f = DebugForm_Get();
  if (!f || f->updating || message.window == 0) return;
  const int32_t which = ViewWhich(message.window);
  if (which == kWhichNone) return;
  const WindowEvent& e = message.event;
  const bool form = which == kWhichForm;
  if (e.kind == WindowEventKind::KeyDown) {
    // Keys are passed on for the messages window, and for the form while its lists have the focus.
    // Other children get no list keys here; their Enter and Escape are handled in
    // DebugView_Procedure.
    if (which == kDebugMessages) DebugForm_KeyDown(DebugFocus::Messages, which, e.key, e.ctrl_down, e.repeat);
    else if (form && ViewState().lists_focused) DebugForm_KeyDown(DebugFocus::Form, 0, e.key, e.ctrl_down, e.repeat);
    else return;
  } else if (e.kind == WindowEventKind::Wheel && e.delta != 0) {
    if (form && !ViewState().lists_focused) return;
    // Unlike keys, the wheel works in every child window. The index passed along is 0 for the
    // form, which has no record of its own.
    const DebugFocus focus = form ? DebugFocus::Form : which == kDebugMessages ? DebugFocus::Messages : DebugFocus::Child;
    DebugForm_Wheel(focus, form ? 0 : which, e.delta < 0);
  } else {
    return;
  }
  DebugView_Paint();
}
