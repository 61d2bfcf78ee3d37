/*
 * Text makes round trips through SDL's clipboard, then through the text hook, which writes to
 * whichever backend is installed, and through the null backend, which keeps it in memory.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "Host/Clipboard.h"

namespace {

// Round trips through SDL's clipboard on the offscreen video driver (no display).
TEST(SDLClipboard, RoundTripsTextWhenVideoIsUpAndRefusesOtherwise) {
  IClipboardBackend& sdl = SDLClipboard_Backend();
  // SDL must still be down here, because the refusals below are those of a backend without video.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(sdl.SetText("before"));
  EXPECT_FALSE(sdl.HasText());
  EXPECT_EQ(sdl.GetText(), "");
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
  for (const char* text : {"plain", "héllo wörld", "line\nbreak"}) {
    EXPECT_TRUE(sdl.SetText(text)) << text;
    EXPECT_TRUE(sdl.HasText()) << text;
    EXPECT_EQ(sdl.GetText(), text);
  }
  Clipboard_SetBackend(&sdl);
  Clipboard_SetTextHook("through the hook");
  EXPECT_EQ(Clipboard_Backend().GetText(), "through the hook");
  // With no backend set, the hook reaches the null backend again, as the next test needs.
  Clipboard_SetBackend(nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(NullClipboard, RemembersTheLastText) {
  NullClipboard& null = Clipboard_NullBackend();
  EXPECT_FALSE(null.HasText());
  // Even an empty text counts as text once set.
  EXPECT_TRUE(null.SetText(""));
  EXPECT_TRUE(null.HasText());
  Clipboard_SetTextHook("copied");
  EXPECT_EQ(Clipboard_Backend().GetText(), "copied");
}

}  // namespace
