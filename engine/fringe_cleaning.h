// Removes the background tint from semi-transparent pixels of an export copy by
// solving each as a blend of an unknown foreground over the border's median colour.
#pragma once

#include "engine/image.h"

void CleanColorFringe(RgbaImage& image);
