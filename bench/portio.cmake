# The port-level engine's guarded port operations beside the bare port space.
zelkor_bench(bench_port_access SOURCES bench_port_access.cpp DEPENDS zelkor_portio zelkor_sim)
