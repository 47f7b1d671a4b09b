# The port-level engine's guarded port operations beside the bare port space.
zelkor_bench(bench_port_access SOURCES bench_port_access.cpp DEPENDS zelkor_portio zelkor_sim)
# A whole 2 MB serial-flash update: port operations and host time per megabyte.
zelkor_bench(bench_serial_flash SOURCES bench_serial_flash.cpp DEPENDS zelkor_portio zelkor_sim)
# The start-up scan of two empty legacy channels: the wait and the processor time it costs.
zelkor_bench(bench_port_scan SOURCES bench_port_scan.cpp DEPENDS zelkor_portio zelkor_sim)
