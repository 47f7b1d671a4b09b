zelkor_bench(bench_atapi SOURCES bench_atapi.cpp DEPENDS zelkor_atapi zelkor_sim)
