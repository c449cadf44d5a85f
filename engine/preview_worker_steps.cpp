// The real removal pipeline, kept apart from the worker's threading so the
// worker can be built and tested with injected steps alone.
#include <utility>

#include "engine/feathering.h"
#include "engine/magic_wand.h"
#include "engine/preview_worker.h"

RemovalSteps DefaultRemovalSteps() {
    RemovalSteps steps;
    steps.hardMask = [](const RemovalRequest& request) {
        return request.wand ? ComputeWandMask(request.image, request.wandX, request.wandY, request.params)
                            : ComputeAutoMask(request.image, request.params);
    };
    steps.softMask = [](const RemovalRequest& request, const HardMask& hard) {
        return request.edgeAware
                   ? GuidedRefine(hard, request.image, request.featherRadius, 0.001f)
                   : FeatherMask(hard, request.image.width, request.image.height, request.featherRadius);
    };
    steps.unmixColors = [](const RemovalRequest& request, const HardMask& hard, SoftMask& soft) {
        UnmixEdgeColors(request.image, hard, soft);
    };
    return steps;
}

PreviewWorker::PreviewWorker() : PreviewWorker(DefaultRemovalSteps()) {}

