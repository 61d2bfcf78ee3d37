// Sprites and backgrounds added or replaced from an http:// or https:// name:
// the resource exists empty from the call on, the download runs on the HTTP
// transport, and the completion decodes it into the slot just before the
// image-loaded event.
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Async/HttpTransport.h"
#include "Async/AsyncRequest.h"
#include "Background/Background.h"
#include "Base/Console.h"
#include "Graphics/ImageFile.h"
#include "Sprite/Sprite.h"
#include "Sprite/SpriteState.h"
#include "Support/DataStructures.h"

namespace {

// Both completions return this as the event to raise; 0 is returned instead when no record matches
// the request.
constexpr int32_t kImageLoadedEvent = 60;

// Each flag is its own bit, so a request's options pack into one integer: precise with smooth is 1
// | 4 = 5. The background flags number their bits differently (smooth is 4 here but 2 there), so a
// record's flags must be read with its own enum.
enum SpriteRequestFlags : int32_t { kUrlPrecise = 1, kUrlTransparent = 2, kUrlSmooth = 4, kUrlPreload = 8 };
enum BackgroundRequestFlags : int32_t { kUrlBgTransparent = 1, kUrlBgSmooth = 2, kUrlBgPreload = 4 };

SpriteState& UrlSt() { return Sprite_State(); }

// Builds the map that goes with the event. "status" tells only whether a body arrived, not whether
// it was usable: a 404 with an error page gives http_status 404 and status 0, while an empty reply
// gives status -1.
int32_t MakeResultMap(const AsyncRequest* request, int32_t index) {
  const DSMapPair pairs[] = {
      {"filename", 0, request->url.c_str()},
      {"id", static_cast<double>(index), nullptr},
      {"http_status", static_cast<double>(request->status), nullptr},
      {"status", request->length < 1 ? -1.0 : 0.0, nullptr},
  };
  return DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
}

// The sign test comes before the cast, since a negative length turned into size_t would become a
// huge number. The last test keeps the decoders from reading past the bytes the buffer holds.
bool HasData(const AsyncRequest* request) {
  return request->status == 200 && request->length > 0 &&
         static_cast<size_t>(request->length) <= request->buffer.size();
}

// Only the first bytes choose the reader, whatever the server called the body:
// JPEG, then GIF, then PNG, each tried only with its own signature.
bool DecodeDownload(const AsyncRequest* request, ImageFileResult* image) {
  // Unsigned bytes are needed for the signature tests: 0xFF or 0x89 held in a signed char would be
  // negative and never compare equal.
  const auto* data = reinterpret_cast<const uint8_t*>(request->buffer.data());
  const size_t size = static_cast<size_t>(request->length);
  std::string error;
  // The size test guards the byte reads after it. When a body has the right signature but fails to
  // decode, the later tests cannot match its first byte, so the result is false.
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF &&
      ImageFile_DecodeJpeg(data, size, image, &error))
    return true;
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0 && ImageFile_DecodeGif(data, size, image, &error)) return true;
  return size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0 &&
         ImageFile_DecodePng(data, size, image, &error);
}

// The pointer looks into the image's own pixel storage, so it must not be used after the image is
// gone.
const uint32_t* Pixels(const ImageFileResult& image) {
  return reinterpret_cast<const uint32_t*>(image.pixels.data());
}

}  // namespace

// ---- Sprites --------------------------------------------------------------------------

namespace {

// Keeps what the completion will need in a record owned by the state and keyed by its own address.
// That address travels through the transport as the user pointer and is the only link back to the
// slot and its options.
void StartSpriteRequest(const char* url, int32_t index, int32_t frames, bool precise, bool transparent, bool smooth,
                        bool preload, int32_t xorigin, int32_t yorigin) {
  auto record = std::make_unique<SpriteRequest>(SpriteRequest{
      index, frames, xorigin, yorigin,
      (precise ? kUrlPrecise : 0) | (transparent ? kUrlTransparent : 0) | (smooth ? kUrlSmooth : 0) |
          (preload ? kUrlPreload : 0)});
  // Taken before the move below, which empties the local pointer but leaves the record at the same
  // address.
  void* user = record.get();
  UrlSt().sprite_requests.emplace(user, std::move(record));
  // The record is already in the table here, so the completion can find it however early it runs.
  // Sprite_FreeRequest is handed over as the matching clean-up.
  HTTP_Get(url, nullptr, Sprite_OnImageLoaded, Sprite_FreeRequest, user);
}

}  // namespace

// The index is handed out before any byte has arrived, so a caller can hold and use it while the
// sprite is still empty.
int32_t Sprite_AddUrl(const char* url, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t xorigin, int32_t yorigin) {
  const int32_t index = Sprite_CreateEmpty();
  StartSpriteRequest(url, index, frames, precise, transparent, smooth, preload, xorigin, yorigin);
  return index;
}

bool Sprite_ReplaceUrl(int32_t index, const char* url, int32_t frames, bool precise, bool transparent, bool smooth,
                       bool preload, int32_t xorigin, int32_t yorigin) {
  // Slot and identity are touched only for an index inside the present range; a bad one starts no
  // download.
  if (index < 0 || index >= Sprite_Count()) return false;
  Sprite_MakeSlot(index);
  Sprite_SetIdentity(index);
  StartSpriteRequest(url, index, frames, precise, transparent, smooth, preload, xorigin, yorigin);
  return false;
}

// Finds the record by its address, fills the result map, then decodes into the slot. An unknown
// record gives 0 and leaves map_index alone. A failed download or decode still returns the event,
// so the game learns of it from the map.
int32_t Sprite_OnImageLoaded(AsyncRequest* request, void* user, int32_t* map_index) {
  const auto found = UrlSt().sprite_requests.find(user);
  if (found == UrlSt().sprite_requests.end()) return 0;
  const SpriteRequest& r = *found->second;
  *map_index = MakeResultMap(request, r.index);
  CSprite* sprite = Sprite_Data(r.index);
  // The sprite may be gone by the time the download ends; the pixels are then dropped but the
  // event is still raised.
  if (sprite && HasData(request)) {
    ImageFileResult image;
    if (DecodeDownload(request, &image)) {
      // One flag feeds two arguments of the load: the transparency itself and, as the last
      // argument, its opposite.
      const bool transparent = (r.flags & kUrlTransparent) != 0;
      sprite->LoadFromPixels(Pixels(image), image.width, image.height, r.frames, (r.flags & kUrlPrecise) != 0,
                             transparent, (r.flags & kUrlSmooth) != 0, r.xorigin, r.yorigin, !transparent);
      Sprite_SetIdentity(r.index);
    } else {
      RunnerConsole().Output("Failed to decode data in Sprite_Add %s\n", request->url.c_str());
    }
  }
  return kImageLoadedEvent;
}

// Destroys the record, so nothing may use its address as a request key afterwards. Erasing a key
// that is no longer there does nothing.
void Sprite_FreeRequest(AsyncRequest* request) { UrlSt().sprite_requests.erase(request->user); }

// ---- Backgrounds ----------------------------------------------------------------------

namespace {

// Works as StartSpriteRequest does, with a smaller record: transparent with preload is stored as 1
// | 4 = 5.
void StartBackgroundRequest(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  auto record = std::make_unique<BackgroundRequest>(BackgroundRequest{
      index, (transparent ? kUrlBgTransparent : 0) | (smooth ? kUrlBgSmooth : 0) | (preload ? kUrlBgPreload : 0)});
  void* user = record.get();
  UrlSt().background_requests.emplace(user, std::move(record));
  HTTP_Get(url, nullptr, Background_OnImageLoaded, Background_FreeRequest, user);
}

}  // namespace

int32_t Background_AddUrl(const char* url, bool transparent, bool smooth, bool preload) {
  const int32_t index = Background_CreateEmpty();
  StartBackgroundRequest(url, index, transparent, smooth, preload);
  return index;
}

bool Background_ReplaceUrl(int32_t index, const char* url, bool transparent, bool smooth, bool preload) {
  // The index is judged by Background_MakeSlot itself; when it refuses, no request is made.
  if (!Background_MakeSlot(index)) return false;
  StartBackgroundRequest(url, index, transparent, smooth, preload);
  return false;
}

// Takes the same steps as Sprite_OnImageLoaded on the background table. The differences are that
// the preload flag is passed on to the background and that no identity is set after the load.
int32_t Background_OnImageLoaded(AsyncRequest* request, void* user, int32_t* map_index) {
  const auto found = UrlSt().background_requests.find(user);
  if (found == UrlSt().background_requests.end()) return 0;
  const BackgroundRequest& r = *found->second;
  *map_index = MakeResultMap(request, r.index);
  CBackground* background = Background_Data(r.index);
  // A missing background or an unusable reply skips only the decoding; the map made above still
  // goes out with the event.
  if (background && HasData(request)) {
    ImageFileResult image;
    if (DecodeDownload(request, &image)) {
      const bool transparent = (r.flags & kUrlBgTransparent) != 0;
      background->CreateFromPixels(Pixels(image), image.width, image.height, transparent,
                                   (r.flags & kUrlBgSmooth) != 0, (r.flags & kUrlBgPreload) != 0, !transparent);
    } else {
      RunnerConsole().Output("Failed to decode data in Sprite_Add %s\n", request->url.c_str());
    }
  }
  return kImageLoadedEvent;
}

void Background_FreeRequest(AsyncRequest* request) { UrlSt().background_requests.erase(request->user); }
