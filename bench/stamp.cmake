# Stamping a release: the in-memory stamp of a full 4 MiB image area, and the whole tool run.
zelkor_bench(bench_stamp SOURCES bench_stamp.cpp DEPENDS zelkor_stamp_core zelkor_samplefw)
