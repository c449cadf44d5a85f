// The entropy-coded data of a JPEG read symbol by symbol before the decoder
// sees it, the way the decoder will read it: every block of every scan must
// be complete within its scan's data, every code valid, every restart
// interval closed by its restart marker. The decoder we link carries on with
// zero bits where the data ends (shifting past its buffer's width) and so
// makes garbage, or nothing defined, of a damaged scan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class JpegScanChecker {
public:
    struct Component {
        uint32_t id = 0;
        uint32_t h = 1;
        uint32_t v = 1;
    };

    // The frame header's size and components (sampling factors 1 to 4).
    void SetFrame(bool progressive, uint32_t width, uint32_t height, const std::vector<Component>& components);
    // A DHT segment: its tables replace those of the same class and id.
    bool DefineTables(const uint8_t* segment, size_t size, std::string& error);
    // A DRI segment's interval, in MCUs (0: none).
    void SetRestartInterval(uint32_t interval) { restartInterval_ = interval; }
    // A scan: its header segment and its entropy-coded data (up to the
    // marker that ends it, restart markers included).
    bool CheckScan(const uint8_t* header, size_t headerSize, const uint8_t* data, size_t dataSize,
                   std::string& error);

    struct Table {
        bool defined = false;
        std::array<uint16_t, 512> fast{};  // for the next 9 bits: length << 8 | value, or 0
        // For the next 9 bits holding an AC code and all its magnitude bits:
        // 1 << 8 | run << 4 | bits used, or 0.
        std::array<uint16_t, 512> fastAc{};
        std::array<int32_t, 18> maxCode{};
        std::array<int32_t, 17> firstIndex{};
        std::array<int32_t, 17> firstCode{};
        std::array<uint8_t, 256> values{};
    };

private:
    struct FrameComponent {
        Component c;
        uint32_t blocksWide = 0;  // the component's own blocks, as a lone scan visits them
        uint32_t blocksHigh = 0;
        std::vector<uint64_t> nonZero;  // progressive: AC coefficients set so far, a bit per zigzag index
    };

    bool progressive_ = false;
    uint32_t mcusWide_ = 0;
    uint32_t mcusHigh_ = 0;
    std::vector<FrameComponent> components_;
    std::array<Table, 4> dc_;
    std::array<Table, 4> ac_;
    uint32_t restartInterval_ = 0;
};
