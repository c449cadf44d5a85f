#include "engine/stb_decode.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

// Each block is a zeroed byte vector, found again by its address. stb_image
// runs on the caller's thread only, so the maps are per thread.
using BlockMap = std::unordered_map<const void*, std::vector<uint8_t>>;

// Blocks of stb_image calls made outside a decode (image headers read by
// other code), and the map of the decode running on this thread, if any.
thread_local BlockMap tLooseBlocks;
thread_local BlockMap* tDecodeBlocks = nullptr;

BlockMap& Blocks() { return tDecodeBlocks ? *tDecodeBlocks : tLooseBlocks; }

// The blocks of one decode; whatever the decoder did not free (its output,
// or what a failure path forgot) goes when the decode ends.
class DecodeBlocks {
public:
    DecodeBlocks() : previous_(tDecodeBlocks) { tDecodeBlocks = &blocks_; }
    ~DecodeBlocks() { tDecodeBlocks = previous_; }
    DecodeBlocks(const DecodeBlocks&) = delete;
    DecodeBlocks& operator=(const DecodeBlocks&) = delete;

    // Moves a block out of the allocator's keeping; empty if it is not one.
    std::vector<uint8_t> Take(const void* block) {
        std::vector<uint8_t> bytes;
        auto it = blocks_.find(block);
        if (it != blocks_.end()) {
            bytes = std::move(it->second);
            blocks_.erase(it);
        }
        return bytes;
    }

private:
    BlockMap blocks_;
    BlockMap* previous_;
};

void* Keep(std::vector<uint8_t>&& bytes) {
    void* address = bytes.data();
    Blocks().emplace(address, std::move(bytes));  // a moved vector keeps its buffer
    return address;
}

// The input as stb_image reads it. stb_image refills a look-ahead buffer of
// its own through read and, once a read returns nothing, carries on with
// zeros; bulk reads go straight into the caller's memory. The first read is
// always a refill, which names that buffer and its size.
struct Input {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;
    const char* refillBuffer = nullptr;
    int refillSize = 0;
    bool ranOut = false;
};

int ReadInput(void* user, char* out, int size) {
    Input& in = *static_cast<Input*>(user);
    if (size <= 0) return 0;
    if (!in.refillBuffer) {
        in.refillBuffer = out;
        in.refillSize = size;
    }
    const size_t n = std::min(size_t(size), in.length - in.position);
    if (n > 0) std::memcpy(out, in.data + in.position, n);
    in.position += n;
    // A refill may come up short at the end of the file: the decoder then
    // reads only what arrived. An empty refill, or a short bulk read, means it
    // needed bytes that are not there.
    const bool refill = out == in.refillBuffer && size == in.refillSize;
    if (refill ? n == 0 : n < size_t(size)) in.ranOut = true;
    return int(n);
}

void SkipInput(void* user, int n) {
    Input& in = *static_cast<Input*>(user);
    if (n <= 0) return;  // stb_image never skips backwards through the callbacks
    // Skipping past the end is noticed by the next read, if the decoder makes one.
    in.position += std::min(size_t(n), in.length - in.position);
}

int InputAtEnd(void* user) {
    const Input& in = *static_cast<const Input*>(user);
    return in.position >= in.length;
}

}  // namespace

void* StbAllocate(size_t size) {
    try {
        return Keep(std::vector<uint8_t>(std::max<size_t>(size, 1)));
    } catch (const std::exception&) {
        return nullptr;  // the decoder reports "outofmem"
    }
}

void* StbReallocate(void* block, size_t size) {
    if (!block) return StbAllocate(size);
    BlockMap& blocks = Blocks();
    auto it = blocks.find(block);
    if (it == blocks.end()) return nullptr;
    try {
        std::vector<uint8_t> grown(std::max<size_t>(size, 1));
        std::memcpy(grown.data(), it->second.data(), std::min(grown.size(), it->second.size()));
        void* address = Keep(std::move(grown));
        blocks.erase(block);  // only once the new block is kept: a failure leaves the old one valid
        return address;
    } catch (const std::exception&) {
        return nullptr;  // the old block stays valid, as with realloc
    }
}

void StbRelease(void* block) {
    if (block) Blocks().erase(block);
}

bool StbDecodeRgba(const uint8_t* bytes, size_t length, StbDecodeResult& result) {
    result = StbDecodeResult{};
    if (!bytes || length == 0 || length > 0x7FFFFFFF) {
        result.reason = "no data";
        return false;
    }
    try {
        DecodeBlocks blocks;
        Input input;
        input.data = bytes;
        input.length = length;
        const stbi_io_callbacks callbacks = {ReadInput, SkipInput, InputAtEnd};
        StbClearFailureReason();
        int width = 0, height = 0, channels = 0;
        stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &input, &width, &height, &channels, 4);
        result.ranOutOfInput = input.ranOut;
        if (!decoded) {
            const char* reason = stbi_failure_reason();
            result.reason = reason ? reason : "";
            return false;
        }
        std::vector<uint8_t> pixels = blocks.Take(decoded);
        const size_t count = size_t(width) * size_t(height) * 4;
        if (width <= 0 || height <= 0 || pixels.size() < count) {
            result.reason = "bad output size";
            return false;
        }
        pixels.resize(count);  // shrinking keeps the buffer: no copy
        result.pixels = std::move(pixels);
        result.width = width;
        result.height = height;
        return true;
    } catch (const std::bad_alloc&) {
        result.reason = "outofmem";
        return false;
    }
}
