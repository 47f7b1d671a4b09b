zelkor_bench(bench_hi_timer SOURCES bench_hi_timer.cpp DEPENDS zelkor_sys)
