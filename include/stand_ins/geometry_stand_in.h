// Stand-in for the geometry and graphics-library calls, until they exist.
#pragma once

#include <cstdint>

void standInGsInitGraph(int32_t x, int32_t y, int32_t intmode, int32_t dith, int32_t varmmode);
void standInGsInit3D();
void standInInitGeom();
// The pixels of the TIM image whose flag word `tim` points at.
const uint32_t* standInGsGetTimInfoPixels(const uint32_t* tim);
