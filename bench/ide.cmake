zelkor_bench(bench_ide_ports SOURCES bench_ide_ports.cpp DEPENDS zelkor_sim)
