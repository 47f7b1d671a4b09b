# The kernel-driver engine's host cost: one request, and a flashed megabyte.
zelkor_bench(bench_kdriver SOURCES bench_kdriver.cpp DEPENDS zelkor_kdriver zelkor_sim)
