set(QZK_UNITY_ALONE
  pc/kit/gpu_raster_avx2.cpp  # built with its own instruction-set and sanitizer flags
  pc/kit/gpu_raster_avx512.cpp  # built with its own instruction-set and sanitizer flags
  pc/kit/gpu_raster_sse2.cpp  # built with its own optimisation and sanitizer flags
)
