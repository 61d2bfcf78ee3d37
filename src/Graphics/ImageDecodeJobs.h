// Image files decoded on worker threads, so that the main thread waits only for
// an image it needs now. A job keeps its own copy of the file's bytes, or reads
// them where they lie when its owner keeps them alive (ImageDecode_QueueInPlace).
// The workers start with the first job; a job no worker has taken yet is
// decoded by the thread that asks for its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/ImageFile.h"

class ImageDecodeJob;
using ImageDecodeTicket = std::shared_ptr<ImageDecodeJob>;

// Queues the image for decoding; its bytes are copied.
ImageDecodeTicket ImageDecode_Queue(const uint8_t* data, size_t size);
// Queues the image for decoding where its bytes lie (a page of a loaded
// container, which copying would cost the main thread a fault per 4 KiB). The
// bytes must stay until the job's result is taken or it is cancelled:
// ImageDecode_Cancel and ImageDecode_Reset wait for such a job a worker is
// decoding.
ImageDecodeTicket ImageDecode_QueueInPlace(const uint8_t* data, size_t size);
// The decoded image, waiting for it (or decoding it here); as ImageFile_Decode.
// A job gives its result once.
bool ImageDecode_Take(const ImageDecodeTicket& job, ImageFileResult* out, std::string* error);
// As ImageDecode_Take, but a job no worker has taken yet goes first to the next
// free worker while the caller waits: the caller's thread spends nothing on it.
bool ImageDecode_Await(const ImageDecodeTicket& job, ImageFileResult* out, std::string* error);
// Whether the job's result can be taken without waiting (decoded, not yet taken).
bool ImageDecode_Ready(const ImageDecodeTicket& job);
// The result is no longer wanted: a queued job is dropped (true); one a worker
// has already taken runs to its end and still gives its result (false), and
// when it reads its bytes in place the call waits for that end.
bool ImageDecode_Cancel(const ImageDecodeTicket& job);
// Drops every queued job (a job being decoded runs to its end on its own, waited
// for when it reads its bytes in place) and the kept buffers.
void ImageDecode_Reset();
// A decoded image's pixels, moved to the device and no longer needed: kept (a
// few) for the next decodings to fill, which then touch no fresh memory.
void ImageDecode_Recycle(std::vector<uint8_t>&& pixels);
// Frees the kept buffers (no more decoding expected).
void ImageDecode_DropSpares();
// The worker threads there are at most.
int32_t ImageDecode_WorkerLimit();
// Starts the workers there are not yet, idle: made while a game loads, so the
// first frame that queues pages does not pay for their threads.
void ImageDecode_StartWorkers();
