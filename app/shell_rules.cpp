#include "app/shell_rules.h"

#include <algorithm>
#include <cmath>

#include "engine/export_name.h"

namespace {

// trunc(value) kept inside [low, high]; a value that is not a number counts as low.
int32_t TruncateInto(float value, int32_t low, int32_t high) {
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    return int32_t(std::trunc(value));
}

}  // namespace

std::wstring FolderOfPath(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return L".";
    return path.substr(0, cut);
}

std::wstring FileNameOfPath(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring DataFolderFor(bool packaged, const std::wstring* localAppData, const std::wstring& executableFolder) {
    if (packaged && localAppData && !localAppData->empty() && localAppData->size() < kPathBufferChars)
        return *localAppData + L"\\Quillfen";
    return executableFolder;
}

WindowSize ScaledWindowSize(unsigned dpi, int workWidth, int workHeight, int designWidth, int designHeight) {
    float scale = float(dpi) / 96.0f;
    WindowSize size;
    size.width = std::min(workWidth, int(scale * float(designWidth)));
    size.height = std::min(workHeight, int(scale * float(designHeight)));
    return size;
}

std::wstring ProposedExportName(const std::wstring& filePath) {
    if (!filePath.empty()) {
        std::wstring name = DefaultExportName(filePath);
        if (name.size() < kPathBufferChars) return name;
    }
    return L"output.png";
}

BrushParams PanelBrush(const SidePanel& panel) {
    BrushParams brush;
    brush.radius = panel.sizeValue;
    brush.hardness = panel.hardnessValue / 100.0f;
    return brush;
}

RemovalParams CurrentRemovalParams(const SidePanel& panel) {
    RemovalParams params;
    params.tolerance = TruncateInto(panel.toleranceValue, kToleranceRange.minValue, kToleranceRange.maxValue);
    params.gradientAdapt = panel.gradientAdapt;
    params.perceptual = panel.perceptual;
    params.cleanup = panel.cleanup;
    params.autoTolerance = panel.autoTolerance;
    params.colorCount = panel.multiColor ? 3 : 1;
    return params;
}

RemovalRequest RequestSettings(const SidePanel& panel, uint64_t generation, bool apply, bool wand, int32_t x,
                               int32_t y) {
    RemovalRequest request;
    static_cast<RemovalSettings&>(request) = MakeRemovalSettings(
        CurrentRemovalParams(panel), TruncateInto(panel.featherValue, kFeatherRange.minValue, kFeatherRange.maxValue),
        panel.edgeAware);
    request.generation = generation;
    request.apply = apply;
    request.wand = wand;
    request.wandX = x;
    request.wandY = y;
    return request;
}

std::shared_ptr<const RgbaImage> RequestImage(Document& doc) {
    if (!doc.snapshot || doc.snapshotRevision != doc.revision) {
        auto copy = std::make_shared<const RgbaImage>(doc.image);
        doc.snapshot = std::move(copy);
        doc.snapshotRevision = doc.revision;
    }
    return doc.snapshot;
}
